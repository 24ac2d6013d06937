// A program of its own: the case needs the process's shape storage fresh, with every place known.
#include "packs/shapers/shapes/shared_shape_tables.h"

#include "packs/shapers/shapes/shape_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::u16string textNumbered(int n)
{
    const std::string text = "(-5,-5)(0," + std::to_string(-4.5 + 0.1 * n) + ")(5,5)";
    return {text.begin(), text.end()};
}

const float* holdNumbered(SharedShapeTable& user, int n)
{
    const float* table = nullptr;
    user.holdText(textNumbered(n), kInterpolationLinear, table);
    return table;
}

// Pages whose first write stops the writing thread until they are let through: the moment a
// thread is inside a write of them can be held still.
class StoppedPages
{
public:
    StoppedPages(const void* from, const void* to)
    {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        start_ = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
        const uintptr_t end = reinterpret_cast<uintptr_t>(to) / page * page;
        if (end <= start_)
            return;
        length_ = end - start_;
        fd_ = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
        uffdio_api api{UFFD_API, 0, 0};
        uffdio_register range{{start_, length_}, UFFDIO_REGISTER_MODE_MISSING, 0};
        if (fd_ < 0 || ioctl(fd_, UFFDIO_API, &api) != 0 || ioctl(fd_, UFFDIO_REGISTER, &range) != 0)
            length_ = 0;
    }
    ~StoppedPages()
    {
        letThrough();
        if (fd_ >= 0)
            close(fd_);
    }
    StoppedPages(const StoppedPages&) = delete;
    StoppedPages& operator=(const StoppedPages&) = delete;

    bool armed() const { return length_ != 0; }

    // Whether a thread stopped at a write of the pages within the time.
    bool waitForWriter(std::chrono::milliseconds time) const
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(time.count())) != 1)
            return false;
        uffd_msg message{};
        return read(fd_, &message, sizeof(message)) == sizeof(message) &&
               message.event == UFFD_EVENT_PAGEFAULT;
    }

    // Maps the pages as zeros, which lets the stopped writer go on.
    void letThrough()
    {
        if (length_ == 0)
            return;
        uffdio_zeropage zeros{{start_, length_}, 0, 0};
        ioctl(fd_, UFFDIO_ZEROPAGE, &zeros);
        length_ = 0;
    }

private:
    int fd_ = -1;
    uintptr_t start_ = 0;
    uintptr_t length_ = 0;
};
} // namespace

TEST(SharedShapeTablesWriteAhead, AClaimWhoseOnlyFreePlaceIsBeingWrittenAheadDoesNotWaitForIt)
{
    // The storage's first chunk: two users share place 0, 29 hold places 1 to 29 and one more user
    // prepares a text, as a waveshaper does on its building thread before the first block, which
    // writes the last two places: one for its shape, one ahead. While that place ahead is being
    // written, a user sharing place 0 takes a new shape on its audio thread; every other place is
    // held.
    constexpr int kPlaces = 32;
    std::vector<std::unique_ptr<SharedShapeTable>> users;
    for (int u = 0; u < kPlaces; ++u)
        users.push_back(std::make_unique<SharedShapeTable>());
    SharedShapeTable& playing = *users[0];
    SharedShapeTable& preparing = *users[kPlaces - 1];
    const float* first = holdNumbered(playing, 0);
    ASSERT_EQ(holdNumbered(*users[1], 0), first);
    const float* second = holdNumbered(*users[2], 1);
    const std::ptrdiff_t stride = second - first;
    for (int place = 2; place < kPlaces - 2; ++place)
        ASSERT_EQ(holdNumbered(*users[static_cast<size_t>(place + 1)], place), first + stride * place);

    const float* last = first + stride * (kPlaces - 1);
    StoppedPages pages(last, last + stride);
    if (!pages.armed())
        GTEST_SKIP() << "no user-mode page fault handling here";
    std::thread building([&] { preparing.prepareText(textNumbered(kPlaces - 2), kInterpolationLinear); });
    ASSERT_TRUE(pages.waitForWriter(std::chrono::seconds(10))) << "the last place was not written";

    std::atomic<bool> held{false};
    const float* table = nullptr;
    std::thread audio(
        [&]
        {
            table = holdNumbered(playing, kPlaces);
            held.store(true, std::memory_order_release);
        });
    // Long enough for any claim on a loaded machine; a claim waiting for the writer never ends here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!held.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(held.load(std::memory_order_acquire))
        << "the audio thread's claim waited for the place being written ahead";
    pages.letThrough();
    audio.join();
    building.join();

    std::vector<float> expected(kShapeTableSize);
    ShapeNodes nodes{};
    buildTable(nodes.data(), parseTableShape(textNumbered(kPlaces), nodes), kInterpolationLinear,
               expected.data());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::vector<float>(table, table + kShapeTableSize), expected);
    EXPECT_EQ(holdNumbered(*users[1], 0), first);
}
