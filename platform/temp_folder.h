#pragma once
// Transitional: the temporary-folder helper's former place, kept only while a module registry
// test still includes it. Remove once it includes platform/testing/temp_folder.h.

#include "platform/testing/temp_folder.h"
