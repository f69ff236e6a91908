// Laying out a puzzle: pool size, slot rows, blank slots, found logos, arrows, the level found
// from the list's identity, and bad catalogue data.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

using PuzzleSetupTest = PlayTest;

struct Layout {
    int index;   // logo index in level 1 of the fixture (both categories share the names)
    const char* name;
    int pool;
    int rows[3];
    std::vector<int> blanks;
};

const Layout kLayouts[] = {
    {0, "ACME", 7, {4, 0, 0}, {}},
    {1, "BRAVO", 14, {5, 0, 0}, {}},
    {2, "AB CD", 14, {5, 0, 0}, {2}},
    {3, "ABCDEFGHIJ", 14, {8, 2, 0}, {}},
    {4, "ABCDEFGHIJK", 21, {8, 3, 0}, {}},
    {5, "ABCDEFGH", 14, {8, 0, 0}, {}},
    {6, "ABCDEFGHI", 14, {8, 1, 0}, {}},
    {7, "ABCDEFGHIJKLMNOP", 21, {8, 8, 0}, {}},
    {8, "ABCDEFGHIJKLMNOPQ", 21, {8, 8, 1}, {}},
    // Seven words: the blanks stay ordinary free slots.
    {9, "A B C D E F G", 21, {8, 5, 0}, {}},
};

TEST_F(PuzzleSetupTest, PoolSizeSlotRowsAndBlankSlotsFollowTheNameLength) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        for (const Layout& row : kLayouts) {
            SCOPED_TRACE(std::string(IsModes(mode) ? "modes " : "classic ") + row.name);
            const Logos& logo = List(mode, 0)[static_cast<std::size_t>(row.index)];
            ASSERT_EQ(logo.name, row.name);
            game().GenerateGame(row.index, List(mode, 0), true, IsModes(mode));

            EXPECT_EQ(Children(Pool(mode)), row.pool);
            const auto rows = Rows(mode);
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(Children(rows[static_cast<std::size_t>(r)]), row.rows[r]) << "row " << r + 1;

            // Pool buttons show the stored tokens in order and are named and stored by position.
            for (int i = 0; i < row.pool; ++i) {
                const NodeRef& button = game().lettresChoix[static_cast<std::size_t>(i)];
                ASSERT_TRUE(button);
                EXPECT_EQ(button->name, std::to_string(i));
                EXPECT_EQ(button->parent(), Pool(mode).get());
            }
            EXPECT_EQ(TextOf(game().lettresChoix[0]), std::string(1, row.name[0]));

            const std::string name = row.name;
            for (std::size_t p = 0; p < name.size(); ++p) {
                const NodeRef& slot = game().response[p];
                ASSERT_TRUE(slot);
                EXPECT_EQ(slot->name, std::to_string(p));
                const bool blank =
                    std::find(row.blanks.begin(), row.blanks.end(), static_cast<int>(p)) != row.blanks.end();
                EXPECT_EQ(TextOf(slot), blank ? " " : "") << "slot " << p;
                EXPECT_EQ(slot->image_at(0)->color.a == 0, blank) << "slot " << p;
            }
        }
    }
}

TEST_F(PuzzleSetupTest, AnUnfoundLogoShowsItsHiddenPictureAndTheAdButton) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        const bool modes = IsModes(mode);
        game().GenerateGame(3, List(mode, 0), true, modes);
        EXPECT_EQ(game().isOnModes, modes);
        EXPECT_EQ(game().responseToFind, "ABCDEFGHIJ");
        EXPECT_EQ(game().numActu, 3);
        EXPECT_EQ((modes ? game().State(true).picture : game().State(false).picture)->image_at(0)->sprite,
                  List(mode, 0)[3].spriteLock);
        EXPECT_TRUE((modes ? game().State(true).adButton : game().State(false).adButton)->active);
        EXPECT_FALSE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_EQ(TextOf(modes ? game().State(true).answerText : game().State(false).answerText), "");
        EXPECT_EQ(menu().where, modes ? 8 : 5);
    }
}

TEST_F(PuzzleSetupTest, AFoundLogoShowsItsNameAndBuildsNoPool) {
    struct Case {
        Mode mode;
        const char* flag;
        bool loaderShown;   // only the classic screen shows its loading indicator here
    };
    for (const Case& c :
         {Case{Mode::Classic, "isLogoniv1lock1", true}, Case{Mode::Modes, "isLogoModesniv1lock1", false}}) {
        SCOPED_TRACE(c.flag);
        const bool modes = IsModes(c.mode);
        game().GenerateGame(0, List(c.mode, 0), true, modes);   // leaves a pool to be cleared
        prefs().set_int(c.flag, 1);
        (modes ? inGame().objetLoadModes : inGame().objetLoad)->active = false;
        game().GenerateGame(1, List(c.mode, 0), true, modes);

        EXPECT_EQ(Children(Pool(c.mode)), 0);
        for (const NodeRef& row : Rows(c.mode)) EXPECT_EQ(Children(row), 0);
        EXPECT_EQ((modes ? game().State(true).picture : game().State(false).picture)->image_at(0)->sprite,
                  List(c.mode, 0)[1].spriteUnlock);
        EXPECT_EQ(TextOf(modes ? game().State(true).answerText : game().State(false).answerText), "BRAVO");
        EXPECT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_FALSE((modes ? game().State(true).adButton : game().State(false).adButton)->active);
        EXPECT_EQ((modes ? inGame().objetLoadModes : inGame().objetLoad)->active, c.loaderShown);
        EXPECT_EQ(TextOf(modes ? inGame().textInfoModes : inGame().textInfo), "");
        EXPECT_EQ(menu().where, modes ? 8 : 5);
    }
}

TEST_F(PuzzleSetupTest, OpeningFromTheGridShowsOnlyTheArrowsThatLeadSomewhere) {
    struct Case {
        int num;
        bool left, right;
    };
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        const NodeRef& left = IsModes(mode) ? game().State(true).left : game().State(false).left;
        const NodeRef& right = IsModes(mode) ? game().State(true).right : game().State(false).right;
        for (const Case& c : {Case{0, false, true}, Case{19, true, false}, Case{7, true, true}}) {
            SCOPED_TRACE(c.num);
            game().GenerateGame(c.num, List(mode, 0), true, IsModes(mode));
            EXPECT_EQ(left->active, c.left);
            EXPECT_EQ(right->active, c.right);
        }
        // In a list of one logo the last-index rule wins: only the right arrow is hidden.
        const std::vector<Logos> single = {List(mode, 0)[0]};
        game().GenerateGame(0, single, true, IsModes(mode));
        EXPECT_TRUE(left->active);
        EXPECT_FALSE(right->active);
    }
}

TEST_F(PuzzleSetupTest, SteppingSetUpLeavesTheArrowsAndTheScreenAlone) {
    game().GenerateGame(5, List(Mode::Classic, 0), true, false);
    TakeTriggers();
    game().State(false).left->active = false;
    game().GenerateGame(0, List(Mode::Classic, 0), false, false);
    EXPECT_FALSE(game().State(false).left->active);
    EXPECT_TRUE(game().State(false).right->active);
    EXPECT_TRUE(TakeTriggers().empty());
}

TEST_F(PuzzleSetupTest, ANewPuzzleDestroysThePoolsAndSlotsOfBothScreens) {
    game().GenerateGame(8, List(Mode::Classic, 0), true, false);
    const NodeRef oldButton = game().lettresChoix[20];
    game().GenerateGame(0, List(Mode::Modes, 0), true, true);

    EXPECT_EQ(Children(Pool(Mode::Classic)), 0);
    for (const NodeRef& row : Rows(Mode::Classic)) EXPECT_EQ(Children(row), 0);
    EXPECT_EQ(Children(Pool(Mode::Modes)), 7);
    // The table keeps its stale entry, which now reads as no object.
    EXPECT_FALSE(oldButton);
    EXPECT_FALSE(game().lettresChoix[20]);
}

TEST_F(PuzzleSetupTest, TheLevelIsFoundFromTheListItselfAndNamesTheFoundFlag) {
    struct Case {
        const std::vector<Logos>* list;
        bool modes;
        int nivActu;
        const char* flag;   // the found flag of logo 4 of that level
    };
    const std::vector<Logos> copy = game().State(false).logos[1];   // same contents, another list
    const Case cases[] = {
        {&game().State(false).logos[0], false, 1, "isLogoniv1lock4"},
        {&game().State(false).logos[9], false, 10, "isLogoniv10lock4"},
        {&game().State(true).logos[0], true, 0, "isLogoModesniv1lock4"},
        {&game().State(true).logos[1], true, 1, "isLogoModesniv2lock4"},
        {&scene().gameManager.State(true).logos[2], true, 2, "isLogoModesniv3lock4"},
        {&scene().gameManager.State(true).logos[4], true, 4, "isLogoModesniv5lock4"},
        {&copy, false, 1, "isLogoniv1lock4"},
        // A special-mode list handed over as classic is not a classic level: level 1 again.
        {&game().State(true).logos[1], false, 1, "isLogoniv1lock4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        prefs().set_int(c.flag, 1);
        game().GenerateGame(4, *c.list, true, c.modes);
        EXPECT_EQ(game().nivActu, c.nivActu);
        EXPECT_EQ(Children(Pool(c.modes ? Mode::Modes : Mode::Classic)), 0) << "the logo should show as found";
        prefs().set_int(c.flag, 0);
    }
}

TEST_F(PuzzleSetupTest, ALogoOutsideItsListIsRefusedWithAWarning) {
    TakeLog();
    for (int num : {20, -1}) {
        game().GenerateGame(num, List(Mode::Classic, 0), true, false);
        EXPECT_FALSE(game().responseToFind);
        EXPECT_EQ(menu().where, 0);
        const auto log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, engine::LogLevel::Warning);
    }
}

TEST_F(PuzzleSetupTest, AShortPoolOrTooFewSlotsBuildWhatFitsAndWarn) {
    TakeLog();
    const std::vector<Logos> shortPool = {{"u.png", "l.png", "ABCDE", "A B C D E"}};
    game().GenerateGame(0, shortPool, true, false);
    EXPECT_EQ(Children(Pool(Mode::Classic)), 5);
    EXPECT_EQ(TakeLog().size(), 1u);

    game().response.resize(3);
    game().GenerateGame(0, List(Mode::Classic, 0), true, false);   // "ACME" needs 4 slots
    EXPECT_EQ(Children(Rows(Mode::Classic)[0]), 3);
    EXPECT_EQ(TakeLog().size(), 1u);
    Spell(Mode::Classic, "ACM");
    EXPECT_EQ(inGame().reponseEntre, "ACM");
}

TEST_F(PuzzleSetupTest, ANameIsMeasuredInCharactersNotBytes) {
    // Each accented letter is two bytes in UTF-8 but one character: one slot, one pool token.
    struct Case {
        const char* name;
        const char* letters;   // the name's letters first, so tapping 0, 1, ... spells it
        int pool;
        int rows[3];
        int blank;   // -1: none
    };
    const Case cases[] = {
        {"CAFÉ", "C A F É X Y Z", 7, {4, 0, 0}, -1},
        // The rows break between the words; the blank stays at the end of row 1, taking no room.
        {"CAFÉ NOIR", "C A F É N O I R X Y Z W V U", 14, {5, 4, 0}, 4},
        {"ÉÈÊËÀÂÄÎÏ", "É È Ê Ë À Â Ä Î Ï X Y Z W V", 14, {8, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();   // the win below saves a found flag that the next case's level would read
        const std::vector<Logos> own = {{"own.png", "own-lock.png", c.name, c.letters}};
        game().GenerateGame(0, own, true, false);
        EXPECT_EQ(Children(Pool(Mode::Classic)), c.pool);
        const auto rows = Rows(Mode::Classic);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Children(rows[static_cast<std::size_t>(r)]), c.rows[r]) << "row " << r + 1;
        if (c.blank >= 0) {
            EXPECT_EQ(TextOf(game().response[static_cast<std::size_t>(c.blank)]), " ");
        }

        const int letters = c.rows[0] + c.rows[1] + c.rows[2] - (c.blank >= 0 ? 1 : 0);
        for (int i = 0; i < letters; ++i) TapPool(Mode::Classic, i);
        EXPECT_EQ(inGame().reponseEntre, c.name);
        EXPECT_TRUE(inGame().objectWin->active) << "the spelled name should win";
    }
}

}   // namespace
}   // namespace emblem::testing
