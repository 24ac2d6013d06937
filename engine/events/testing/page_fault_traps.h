#pragma once
// Counts the page faults that trap into the system while the calling thread writes memory, as the
// kernel's software event counts them: a page made resident ahead in one call (resident_pages.h)
// takes none, though the C library's fault counters count it too. Linux only.

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace page_fault_traps
{
// The trapping page faults of the calling thread; see available().
class Counter
{
public:
    Counter()
    {
        perf_event_attr attr{};
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_PAGE_FAULTS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Counter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // False where the system lets no process count its own events (a container may forbid it).
    bool available() const { return fd_ >= 0; }

    // The traps while `work` runs.
    template <class Work> int64_t during(Work work)
    {
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
        work();
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        int64_t count = 0;
        if (read(fd_, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count)))
            return -1;
        return count;
    }

private:
    int fd_ = -1;
};
} // namespace page_fault_traps
