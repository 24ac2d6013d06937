#pragma once
// Memory that ends where a page that faults on any access begins, for host buffers placed against
// the end of readable memory: a read past them crashes the test instead of passing unseen.

#include <cstddef>

class GuardedPages
{
public:
    // At least `bytes` readable and writable bytes, page-aligned, followed by the faulting page.
    explicit GuardedPages(size_t bytes);
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The first readable byte (a page start) and the first byte of the faulting page.
    char* Begin() const { return memory_; }
    char* End() const { return memory_ + readable_; }
    static size_t PageSize();

private:
    char* memory_ = nullptr;
    size_t readable_ = 0;
};
