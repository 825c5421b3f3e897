// The notice of an edit against the saves a host runs meanwhile. A host marks
// its project unmodified once a save ends: a notice told while a save runs
// that may not hold the edit is told again once that save has ended, and a
// save begun after the edit (it reads the state the edit left) holds it.
// Sequences of calls on the message thread, as the processor makes them.

#include "plugin/EditNotice.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>

namespace
{
using zib::velka::EditNotice;

// One step a word:
//   +N  the host's save N begins (N is 0 or 1)   -N  save N ends
//   e   the user edits (the snapshot taken)      r   the host restores the state
//   =K  the message loop runs until no notice is owed; K notices told so far
struct Sequence
{
    const char* name;
    const char* steps;
};

const Sequence kSequences[] = {
    { "an edit told twice before a save waits for the save", "e =1 e +0 -0 e =2" },
    { "told while a save begun before the edit runs", "+0 e =1 -0 =2" },
    { "that save ended before the notice", "+0 e -0 =1" },
    { "a save begun after the edit holds it", "e +0 =1 -0 =1" },
    { "two saves begun before the edit, ending in order", "+0 +1 e =1 -0 -1 =2" },
    { "two saves begun before the edit, the later ending first", "+0 +1 e =1 -1 -0 =2" },
    { "told again while the other save still runs", "+0 +1 e =1 -0 =2 -1 =3" },
    { "told again while the earlier save still runs", "+0 +1 e =1 -1 =2 -0 =3" },
    { "the save holding the edit ends first", "+0 e +1 =1 -1 =1 -0 =2" },
    { "told again while the save holding the edit runs", "+0 e +1 =1 -0 =2 -1 =2" },
    { "told again with no save near: later edits wait for the next save", "+0 e =1 -0 =2 e =2 +1 -1 e =3" },
    { "a restore tells nothing", "+0 e =1 r =1 -0 =2" },
    { "a host saving on and on, told while a save after the edit runs", "+0 e -0 +1 =1 -1 +0 =1 -0 +1 =1 -1 =1" },
    { "a host saving on and on, told while the save before the edit runs", "+0 e =1 -0 +1 =2 -1 +0 =2 -0 +1 =2 -1 =2" },
};

TEST (EditNotice, SequencesOfSavesAndEditsTellTheNoticesTheHostNeeds)
{
    for (const auto& sequence : kSequences)
    {
        SCOPED_TRACE (std::string (sequence.name) + ": " + sequence.steps);
        int told = 0;
        EditNotice notice ([&told] { ++told; });
        std::array<std::optional<EditNotice::Save>, 2> saves;
        std::istringstream steps (sequence.steps);
        for (std::string step; steps >> step;)
        {
            SCOPED_TRACE ("at " + step);
            const int number = step.size() > 1 ? std::stoi (step.substr (1)) : 0;
            switch (step[0])
            {
                case '+': saves.at (static_cast<std::size_t> (number)).emplace (notice); break;
                case '-': saves.at (static_cast<std::size_t> (number)).reset(); break;
                case 'e': notice.edited(); break;
                case 'r': notice.hostHasState(); break;
                case '=':
                    ASSERT_TRUE (velka::test::pumpUntil ([&notice] { return ! notice.owed(); })) << "a notice never came";
                    EXPECT_EQ (told, number);
                    break;
                default: FAIL() << "no such step";
            }
        }
    }
}
} // namespace
