/*
 * Tests ProtectedFile2 against real files in a temporary folder: opening, short reads at the end,
 * seeking from each origin, size queries that keep the position, refused arguments, interface
 * queries with reference counts, and freeing through the older face's closeFile. makeFile writes
 * bytes equal to their offsets below 256, so reading one byte shows where the position stood.
 */
#include "platform/protected_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace
{

using platform::testing_support::TempFolder;

// A file of `size` bytes 0, 1, 2 ... (mod 256) in a temporary folder.
class ProtectedFileTest : public ::testing::Test
{
protected:
    std::string makeFile(const std::string& name, int size)
    {
        const std::string path = temp / name;
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < size; ++i)
            out.put(static_cast<char>(i));
        return path;
    }
    TempFolder temp;
};

TEST_F(ProtectedFileTest, OpeningAMissingPathAnswersNull)
{
    EXPECT_EQ(ProtectedFile2::openPath((temp / "missing").c_str(), nullptr), nullptr);
    EXPECT_EQ(ProtectedFile2::openPath(nullptr, "rb"), nullptr);
}

TEST_F(ProtectedFileTest, ReadsAreShortAtTheEndOfTheFileWithoutError)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("four", 4).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[10] = {};
    int64_t got = -1;
    // 0 is MP_OK: asking 10 bytes of a 4-byte file gives 4 without error.
    EXPECT_EQ(file->readBytes(buffer, 10, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 4), (std::vector<char>{0, 1, 2, 3}));
    // At the end a read gives 0 bytes and still succeeds.
    EXPECT_EQ(file->readBytes(buffer, 10, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(file->release(), 0);
}

TEST_F(ProtectedFileTest, SeeksFromEachOriginAndRefusesBadOnes)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("hundred", 100).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    int64_t position = -7;
    // 0 from the end lands on 100, -10 from there on 90, and 20 from the start on 20.
    EXPECT_EQ(file->seekTo(0, 2, &position), 0);
    EXPECT_EQ(position, 100);
    EXPECT_EQ(file->seekTo(-10, 1, &position), 0);
    EXPECT_EQ(position, 90);
    EXPECT_EQ(file->seekTo(20, 0, nullptr), 0);

    position = -7;
    EXPECT_EQ(file->seekTo(5, 3, &position), -1); // no such origin
    EXPECT_EQ(file->seekTo(5, -1, &position), -1);
    // fseek fails before the start, so the position stays at 20.
    EXPECT_EQ(file->seekTo(-1, 0, &position), -1); // before the start: the seek fails
    EXPECT_EQ(position, -7) << "untouched by refused seeks";
    unsigned char byte = 0;
    file->readBytes(&byte, 1, nullptr);
    // The byte's value is its offset, so 20 proves the refused seeks left the position alone.
    EXPECT_EQ(byte, 20) << "the position is unchanged by refused seeks";
    file->release();
}

TEST_F(ProtectedFileTest, FileSizeLeavesThePositionWhereItWas)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("hundred", 100).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[10];
    file->readBytes(buffer, 10, nullptr);
    int64_t size = 0;
    EXPECT_EQ(file->fileSize(&size), 0);
    EXPECT_EQ(size, 100);
    unsigned char next = 0;
    file->readBytes(&next, 1, nullptr);
    // Ten bytes were read before the size query; the next byte being 10 shows the position was
    // restored.
    EXPECT_EQ(next, 10);
    file->release();
}

TEST_F(ProtectedFileTest, ANegativeCountOrNullBufferIsRefused)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("four", 4).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[4];
    int64_t got = -1;
    EXPECT_EQ(file->readBytes(buffer, -1, &got), -1);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(file->readBytes(nullptr, 4, &got), -1);
    vexa::IProtectedFile* older = file;
    // The older face's 32-bit count is widened and refused the same way.
    EXPECT_EQ(older->readBytes(buffer, -5), -1);
    EXPECT_EQ(file->readBytes(buffer, 4, &got), 0);
    // All four bytes still come, so the refused reads consumed nothing.
    EXPECT_EQ(got, 4) << "nothing was consumed by the refused reads";
    file->release();
}

TEST_F(ProtectedFileTest, QueryInterfaceCountsReferencesAndTheLastReleaseFrees)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("four", 4).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    void* face = nullptr;
    EXPECT_EQ(file->queryInterface(vexa::IID_IProtectedFile2, &face), 0);
    EXPECT_EQ(face, static_cast<vexa::IProtectedFile2*>(file));
    EXPECT_EQ(file->queryInterface(vexa::IID_IMpUnknown, &face), 0);
    EXPECT_EQ(face, static_cast<vexa::IProtectedFile2*>(file));
    face = file;
    // face is set non-null first so the test sees an unsupported query clear it; -2 is the answer
    // for an unsupported interface.
    EXPECT_EQ(file->queryInterface(vexa::IID_IString, &face), -2);
    EXPECT_EQ(face, nullptr);
    // Two successful queries added to the opening reference make three, so the releases count 2,
    // 1, 0.
    EXPECT_EQ(file->release(), 2);
    EXPECT_EQ(file->release(), 1);
    EXPECT_EQ(file->release(), 0); // freed (the address sanitizer build checks for leaks)
}

TEST_F(ProtectedFileTest, TheOlderFaceReadsSizesAndIsFreedByCloseFile)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("hundred", 100).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    vexa::IProtectedFile* older = file; // what hosts hand to legacy modules
    int32_t size = 0;
    EXPECT_EQ(older->fileSize(&size), 0);
    EXPECT_EQ(size, 100);
    unsigned char bytes[3] = {};
    EXPECT_EQ(older->readBytes(bytes, 3), 0);
    EXPECT_EQ(bytes[2], 2);
    // closeFile drops the only reference and frees the object; a release after it would touch
    // freed memory.
    EXPECT_EQ(older->closeFile(), 0); // closes and frees: no release follows
}

TEST_F(ProtectedFileTest, ACountedReferenceOutlivesCloseFileSafely)
{
    ProtectedFile2* file = ProtectedFile2::openPath(makeFile("four", 4).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    // Two references before closeFile, one after: the object survives with its stream closed.
    file->addRef(); // someone else holds the counted face too
    static_cast<vexa::IProtectedFile*>(file)->closeFile();
    char buffer[4];
    int64_t got = -1;
    EXPECT_EQ(file->readBytes(buffer, 4, &got), -1); // closed: refused, not a crash
    EXPECT_EQ(got, 0);
    int64_t size = -1;
    EXPECT_EQ(file->fileSize(&size), -1);
    EXPECT_EQ(file->seekTo(0, 0, nullptr), -1);
    // The remaining counted reference is the last, so this release frees the object.
    EXPECT_EQ(file->release(), 0);
}

} // namespace
