#pragma once
// The read-only file object handed to modules that open data or resource files, through both file
// interfaces of the module SDK: the counted IProtectedFile2 (64-bit sizes) and the older
// IProtectedFile (32-bit sizes, no counting). Bytes come from the file as stored; positions are
// 64-bit. An object belongs to the module that asked for it and is used on that module's thread;
// it takes no lock.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "sdk/mp_api.h"

class ProtectedFile2 final : public vexa::IProtectedFile2, public vexa::IProtectedFile
{
public:
    // Opens `path` (UTF-8) with platform::openCFile and `mode` ("rb" when null); null when it does not open.
    // Otherwise a new object with one reference, which the caller owns: a client of the
    // IProtectedFile2 face gives it back with release(), a client of the older face with closeFile().
    static ProtectedFile2* openPath(const char* path, const char* mode);

    ProtectedFile2(const ProtectedFile2&) = delete;
    ProtectedFile2& operator=(const ProtectedFile2&) = delete;

    // vexa::IMpUnknown: answers IID_IProtectedFile2 and IID_IMpUnknown with the IProtectedFile2 face
    // (one reference added); the older face is taken directly from the object.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override;
    int32_t release() override; // at 0 closes the file and deletes the object

    // vexa::IProtectedFile2
    // Up to `count` bytes from the current position; fewer at the end of the file is no error.
    // A negative count, a null buffer or a closed file: -1 and no bytes.
    int32_t readBytes(void* buffer, int64_t count, int64_t* bytesRead) override;
    // origin 0 start, 1 current position, 2 end; -1 for any other origin or when the seek fails,
    // leaving the position and *newPosition untouched.
    int32_t seekTo(int32_t offset, int32_t origin, int64_t* newPosition) override;
    int32_t fileSize(int64_t* out) override; // the position does not change; -1 when unknown

    // vexa::IProtectedFile
    // Closes the file and gives back the reference of the older face's client, which never calls
    // release: the object is freed unless a counted reference is still held elsewhere.
    int32_t closeFile() override;
    int32_t fileSize(int32_t* out) override; // -1 and 0 for a file of 2 GiB or more
    int32_t readBytes(void* buffer, int32_t count) override;

    const std::string& path() const { return path_; }

private:
    ProtectedFile2(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~ProtectedFile2();

    std::FILE* file_;
    std::string path_; // as given at opening
    int32_t references_ = 1;
};
