#pragma once
// Transitional: the SDK test host's former name, kept only while engine tests still include it.
// Remove once they include sdk/testing/sdk_test_host.h and name SdkTestHost.

#include "sdk/testing/sdk_test_host.h"

using FakeDspHost = SdkTestHost;
