#pragma once
// Frame tests tick frames by hand. Without a host run loop the process's timers would tick from the
// timer manager's own thread, at the same time as the test: this offers a manual backend (never
// advanced) once per process, so no tick comes from anywhere but the test. [test thread]

namespace hosting_testing
{

void useManualFrameTimers();

} // namespace hosting_testing
