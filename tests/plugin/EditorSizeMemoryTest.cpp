// The Standalone's remembered editor size: what is saved reads back, and a
// file that does not hold two sizes (missing, hostile, wrong types, no size
// a window could have) reads as nothing, never as a made-up size.

#include "plugin/EditorSizeMemory.h"
#include "support/HostileJson.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::EditorSizeMemory;

TEST (EditorSizeMemory, WhatIsSavedReadsBack)
{
    zib::test::ScratchFolder scratch ("velka-size");
    const EditorSizeMemory memory (scratch.folder().getChildFile ("deep/Standalone.json"));
    EXPECT_FALSE (memory.load().has_value()) << "nothing saved yet";

    ASSERT_TRUE (memory.save (1183, 766)) << "its folder is made";
    EXPECT_EQ (memory.load(), (std::pair { 1183, 766 }));
    ASSERT_TRUE (memory.save (2000, 1294));
    EXPECT_EQ (memory.load(), (std::pair { 2000, 1294 }));
}

TEST (EditorSizeMemory, AFileWithoutTwoSizesReadsAsNothing)
{
    zib::test::ScratchFolder scratch ("velka-size");
    const auto file = scratch.folder().getChildFile ("Standalone.json");
    const EditorSizeMemory memory (file);

    // Hostile documents and wrong types: nothing, or two whole numbers a window could have.
    auto cases = velka::test::hostileJson (R"({"width": 1200, "height": 800})");
    for (const auto& c : velka::test::wrongTypes ({ "width", "height" }))
        cases.push_back (c);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        if (const auto size = memory.load())
        {
            EXPECT_GE (size->first, 1);
            EXPECT_GE (size->second, 1);
            EXPECT_LE (size->first, 100000);
            EXPECT_LE (size->second, 100000);
        }
    }

    // No size a window could have: nothing.
    for (const auto* text : { R"({"width": 0, "height": 800})", R"({"width": 1200, "height": -5})", R"({"width": 1200})",
                              R"({"width": 1e9, "height": 800})", R"({"width": "1200", "height": 800})" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (memory.load().has_value());
    }
}
} // namespace

namespace
{
TEST (EditorSizeMemory, KeepsOnlySizesChosenAfterOpening)
{
    zib::test::ScratchFolder scratch ("velka-size");
    EditorSizeMemory memory (scratch.folder().getChildFile ("Standalone.json"));
    ASSERT_TRUE (memory.save (2880, 1864));

    struct Step
    {
        int width, height;
        bool written;
        std::pair<int, int> kept;
    };
    memory.opened (1580, 1022);
    const Step steps[] = {
        { 1580, 1022, false, { 2880, 1864 } }, // the opening size: the screen's, no choice
        { 1580, 1022, false, { 2880, 1864 } },
        { 1200, 777, true, { 1200, 777 } },    // the user's
        { 1580, 1022, true, { 1580, 1022 } },  // back to the opening size, by choice now
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.width);
        EXPECT_EQ (memory.settled (step.width, step.height), step.written);
        EXPECT_EQ (memory.load(), step.kept);
    }

    // A memory never told of an opening saves what it is given.
    EditorSizeMemory plain (scratch.folder().getChildFile ("Plain.json"));
    EXPECT_TRUE (plain.settled (1440, 932));
    EXPECT_EQ (plain.load(), (std::pair { 1440, 932 }));
}
} // namespace
