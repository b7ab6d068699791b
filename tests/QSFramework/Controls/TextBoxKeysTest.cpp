// The text box's keys, typing and caret and selection primitives: key sequences from a
// set-up state to the text, caret, selection, anchor, results and text changes; the
// word boundaries; the results of keys the box leaves alone; and a run of random key
// sequences over the box's invariants.
#include <random>

#include "tests/QSFramework/Controls/TextBoxModelFixture.h"

namespace QS {
namespace TextBoxKeysTests {

using namespace TextBoxModelTesting;

// U+1F600 in the texts below: the units D83D DE00.
constexpr uint32_t kHigh = 0xD83D;
constexpr uint32_t kLow = 0xDE00;

// One scenario: a starting state, the codes sent to the box and the state expected afterwards. The
// members from maxLength on have defaults, so a row names them only when it needs a limit, a
// read-only box or a filter, and must then give the ones before it as well.
struct KeyRow {
    const char* name;
    const WChar* text;
    // Equal to the caret when nothing is selected. Anchor 3 with caret 1 selects the units 1 and 2
    // with the caret on the left side.
    int32_t anchor;
    int32_t caret;
    std::vector<uint32_t> keys;
    const WChar* textAfter;
    int32_t caretAfter;
    // 0 after a plain move or edit has dropped the selection, but the anchor's index when Shift
    // moves the caret back onto the anchor: the length is 0 in both cases.
    int32_t startAfter;
    int32_t lengthAfter;
    // Stays put while Shift extends the selection and goes along with the caret otherwise; Ctrl+A
    // puts it at 0 without moving the caret.
    int32_t anchorAfter;
    // One result per code sent, in order. A key that finds nothing to do, such as Left at the
    // start, still returns 0.
    std::vector<Result> results;
    // The number of text change notifications, which need not match the number of keys: the two
    // halves of a typed pair make one change, and a refused character makes none.
    size_t changes;
    // 0 sets no limit, and a negative value lets nothing be typed. Counted in UTF-16 units, so a
    // pair takes two.
    int32_t maxLength = 0;
    bool readOnly = false;
    // The characters that allow refers to: with allow true just these can be typed, with false
    // these are swallowed. An empty filter restricts nothing.
    const WChar* filter = QSW("");
    bool allow = true;
};

// Short names keep a key sequence readable on one table line: S for Shift, C for Ctrl, then L, R,
// H or E for the key.
constexpr uint32_t SL = Key(kLeft, kShift);
constexpr uint32_t SR = Key(kRight, kShift);
constexpr uint32_t SH = Key(kHome, kShift);
constexpr uint32_t SE = Key(kEnd, kShift);
constexpr uint32_t CL = Key(kLeft, kCtrl);
constexpr uint32_t CR = Key(kRight, kCtrl);
constexpr uint32_t CSL = Key(kLeft, kCtrl | kShift);
constexpr uint32_t CSR = Key(kRight, kCtrl | kShift);
constexpr uint32_t CtrlA = Key('A', kCtrl);

// The first row runs the caret 4, 3, 2, 1 and back to 2 with the anchor fixed at 4, which leaves
// start 2 and length 2. Without Shift a move starts from the caret, not from an edge of the
// selection: with 1 and 2 selected and the caret at 3, Left goes to 2, not to 1.
const KeyRow kMoveRows[] = {
    {"Shift+Left three times from the end, then Shift+Right", QSW("abcd"), 4, 4, {SL, SL, SL, SR}, QSW("abcd"), 2, 2, 2, 4, {0, 0, 0, 0}, 0},
    {"Ctrl+A selects all, keeps the caret and returns 1", QSW("abcd"), 2, 2, {CtrlA}, QSW("abcd"), 2, 0, 4, 0, {1}, 0},
    {"Left after Ctrl+A steps from the caret, not the selection", QSW("abcd"), 2, 2, {CtrlA, Key(kLeft)}, QSW("abcd"), 1, 0, 0, 1, {1, 0}, 0},
    {"Left clears a selection and steps from the caret", QSW("abcd"), 1, 3, {Key(kLeft)}, QSW("abcd"), 2, 0, 0, 2, {0}, 0},
    {"Right clears a selection and steps from the caret", QSW("abcd"), 3, 1, {Key(kRight)}, QSW("abcd"), 2, 0, 0, 2, {0}, 0},
    {"Left at the start", QSW("abcd"), 0, 0, {Key(kLeft)}, QSW("abcd"), 0, 0, 0, 0, {0}, 0},
    {"Right at the end", QSW("abcd"), 4, 4, {Key(kRight)}, QSW("abcd"), 4, 0, 0, 4, {0}, 0},
    {"End then Home", QSW("abcd"), 2, 2, {Key(kEnd), Key(kHome)}, QSW("abcd"), 0, 0, 0, 0, {0, 0}, 0},
    {"Home clears a selection", QSW("abcd"), 1, 3, {Key(kHome)}, QSW("abcd"), 0, 0, 0, 0, {0}, 0},
    {"Shift+Right twice then Shift+Left", QSW("abcd"), 1, 1, {SR, SR, SL}, QSW("abcd"), 2, 1, 1, 1, {0, 0, 0}, 0},
    {"Shift+Left at the start does nothing", QSW("abcd"), 0, 0, {SL}, QSW("abcd"), 0, 0, 0, 0, {0}, 0},
    {"Shift+Right at the end does nothing", QSW("abcd"), 4, 4, {SR}, QSW("abcd"), 4, 0, 0, 4, {0}, 0},
    {"Shift+Left empties the selection, then selects past the anchor", QSW("abcd"), 2, 3, {SL, SL}, QSW("abcd"), 1, 1, 1, 2, {0, 0}, 0},
    {"Shift+Left grows a selection whose anchor is right", QSW("abcd"), 3, 1, {SL}, QSW("abcd"), 0, 0, 3, 3, {0}, 0},
    {"Shift+Right shrinks a selection whose anchor is right", QSW("abcd"), 3, 0, {SR}, QSW("abcd"), 1, 1, 2, 3, {0}, 0},
};

// The number after the change count is the maximum length. A selection makes room before the limit
// is tested: "abcd" with two units selected and a limit of 4 becomes "axd", while the same key
// without a selection is swallowed. In the last row the Backspace character returns 0 where its
// neighbours return 1, and it deletes nothing; deleting is done by the key code.
const KeyRow kEditRows[] = {
    {"Backspace at 0 does nothing", QSW("abcd"), 0, 0, {Key(kBack)}, QSW("abcd"), 0, 0, 0, 0, {0}, 0},
    {"Backspace", QSW("abcd"), 2, 2, {Key(kBack)}, QSW("acd"), 1, 0, 0, 1, {0}, 1},
    {"Shift+Delete is Backspace", QSW("abcd"), 2, 2, {Key(kDelete, kShift)}, QSW("acd"), 1, 0, 0, 1, {0}, 1},
    {"Backspace removes the selection", QSW("abcd"), 3, 1, {Key(kBack)}, QSW("ad"), 1, 0, 0, 1, {0}, 1},
    {"Delete at the end does nothing", QSW("abcd"), 4, 4, {Key(kDelete)}, QSW("abcd"), 4, 0, 0, 4, {0}, 0},
    {"Delete", QSW("abcd"), 1, 1, {Key(kDelete)}, QSW("acd"), 1, 0, 0, 1, {0}, 1},
    {"Delete removes the selection", QSW("abcd"), 1, 3, {Key(kDelete)}, QSW("ad"), 1, 0, 0, 1, {0}, 1},
    {"Ctrl+Delete without a selection deletes to the end", QSW("abcd"), 1, 1, {Key(kDelete, kCtrl)}, QSW("a"), 1, 0, 0, 1, {0}, 1},
    {"Ctrl+Delete removes only the selection", QSW("abcd"), 1, 3, {Key(kDelete, kCtrl)}, QSW("ad"), 1, 0, 0, 1, {0}, 1},
    {"Ctrl+Delete at the end does nothing", QSW("abcd"), 4, 4, {Key(kDelete, kCtrl)}, QSW("abcd"), 4, 0, 0, 4, {0}, 0},
    {"typing into an empty box", QSW(""), 0, 0, {Char('a'), Char('b')}, QSW("ab"), 2, 0, 0, 2, {0, 0}, 2},
    {"typing in the middle", QSW("ad"), 1, 1, {Char('b'), Char('c')}, QSW("abcd"), 3, 0, 0, 3, {0, 0}, 2},
    {"typing over a selection", QSW("abcd"), 0, 4, {Char('x')}, QSW("x"), 1, 0, 0, 1, {0}, 1},
    {"typing into a full box changes nothing", QSW("abcd"), 4, 4, {Char('x')}, QSW("abcd"), 4, 0, 0, 4, {0}, 0, 4},
    {"typing over a selection in a full box replaces it", QSW("abcd"), 1, 3, {Char('x')}, QSW("axd"), 2, 0, 0, 2, {0}, 1, 4},
    {"a negative maximum lets nothing be typed", QSW("ab"), 2, 2, {Char('x')}, QSW("ab"), 2, 0, 0, 2, {0}, 0, -1},
    {"a maximum of 0 is no limit", QSW("abcd"), 4, 4, {Char('e')}, QSW("abcde"), 5, 0, 0, 5, {0}, 1, 0},
    {"the digit filter allows a digit, swallows a letter", QSW(""), 0, 0, {Char('a'), Char('5')}, QSW("5"), 1, 0, 0, 1, {0, 0}, 1, 0, false, QSW("0123456789"), true},
    {"the digit filter denying: the reverse", QSW(""), 0, 0, {Char('a'), Char('5')}, QSW("a"), 1, 0, 0, 1, {0, 0}, 1, 0, false, QSW("0123456789"), false},
    {"an empty filter lets any printable character through", QSW(""), 0, 0, {Char(0xE9), Char(0x3042)}, QSW("\u00E9\u3042"), 2, 0, 0, 2, {0, 0}, 2},
    {"read-only swallows typing and the deleting keys", QSW("abcd"), 2, 2, {Char('x'), Key(kBack), Key(kDelete), Key(kDelete, kCtrl)}, QSW("abcd"), 2, 0, 0, 2, {0, 0, 0, 0}, 0, 0, true},
    {"read-only keeps the moves", QSW("abcd"), 2, 2, {Key(kLeft), SR}, QSW("abcd"), 2, 1, 1, 1, {0, 0}, 0, 0, true},
    {"characters that are not printable: tab, Backspace, CR, DEL, line separator", QSW("ab"), 1, 1, {Char(9), Char(8), Char(13), Char(0x7F), Char(0x2028)}, QSW("ab"), 1, 0, 0, 1, {1, 0, 1, 1, 1}, 0},
};

// In "ab   cd  ef" the words start at 0, 5 and 9 and the text ends at 11, so Ctrl+Right stops at
// 5, 9 and 11 and then stays there. From the blank at 2 in "ab cd ef" it passes the blank, "cd"
// and the next blank, and lands on 6.
const KeyRow kWordRows[] = {
    {"Ctrl+Right over runs of blanks", QSW("ab   cd  ef"), 0, 0, {CR, CR, CR, CR}, QSW("ab   cd  ef"), 11, 0, 0, 11, {0, 0, 0, 0}, 0},
    {"Ctrl+Left over runs of blanks", QSW("ab   cd  ef"), 11, 11, {CL, CL}, QSW("ab   cd  ef"), 5, 0, 0, 5, {0, 0}, 0},
    {"Ctrl+Left over leading blanks reaches the start", QSW("  ab"), 4, 4, {CL, CL}, QSW("  ab"), 0, 0, 0, 0, {0, 0}, 0},
    {"Ctrl+Right clears a selection", QSW("ab cd"), 0, 1, {CR}, QSW("ab cd"), 3, 0, 0, 3, {0}, 0},
    {"Ctrl+Right from a blank skips the next word", QSW("ab cd ef"), 2, 2, {CR}, QSW("ab cd ef"), 6, 0, 0, 6, {0}, 0},
    {"Ctrl+Shift+Right twice, then Ctrl+Shift+Left", QSW("ab cd ef"), 0, 0, {CSR, CSR, CSL}, QSW("ab cd ef"), 3, 0, 3, 0, {0, 0, 0}, 0},
    {"Ctrl+Shift+Left across the anchor", QSW("ab cd"), 3, 3, {CSL}, QSW("ab cd"), 0, 0, 3, 3, {0}, 0},
};

// The selection is rebuilt from the anchor to the new caret, not added to the old range. With
// anchor 2 and caret 4, Shift+Home gives start 0 and length 2: the units 2 and 3 are no longer
// selected.
const KeyRow kHomeEndRows[] = {
    {"Shift+Home, anchor left of the caret", QSW("abcdef"), 2, 4, {SH}, QSW("abcdef"), 0, 0, 2, 2, {0}, 0},
    {"Shift+End, anchor left of the caret", QSW("abcdef"), 2, 4, {SE}, QSW("abcdef"), 6, 2, 4, 2, {0}, 0},
    {"Shift+Home, anchor right of the caret", QSW("abcdef"), 4, 2, {SH}, QSW("abcdef"), 0, 0, 4, 4, {0}, 0},
    {"Shift+End, anchor right of the caret", QSW("abcdef"), 4, 2, {SE}, QSW("abcdef"), 6, 4, 2, 4, {0}, 0},
    {"Shift+Home without a selection", QSW("abcdef"), 3, 3, {SH}, QSW("abcdef"), 0, 0, 3, 3, {0}, 0},
    {"Shift+End without a selection", QSW("abcdef"), 3, 3, {SE}, QSW("abcdef"), 6, 3, 3, 3, {0}, 0},
    {"Shift+End then Shift+Home", QSW("abcdef"), 3, 3, {SE, SH}, QSW("abcdef"), 0, 0, 3, 3, {0, 0}, 0},
    {"Shift+Home at the start does nothing", QSW("abcdef"), 0, 0, {SH}, QSW("abcdef"), 0, 0, 0, 0, {0}, 0},
    {"Shift+End at the end does nothing", QSW("abcdef"), 6, 6, {SE}, QSW("abcdef"), 6, 0, 0, 6, {0}, 0},
    {"Shift+Home with the anchor at 0 clears", QSW("abc"), 0, 2, {SH}, QSW("abc"), 0, 0, 0, 0, {0}, 0},
};

// Positions count UTF-16 units: in "a\U0001F600b" the pair fills 1 and 2, "b" is at 3 and the end
// is 4, so 2 must never turn up as a caret. A typed high half returns 0 and waits for its low
// half. The limit is tested for the pair as a whole: "abc" with a limit of 4 has room for one more
// unit, but takes neither half.
const KeyRow kPairRows[] = {
    {"Left steps over a pair", QSW("a\U0001F600b"), 3, 3, {Key(kLeft)}, QSW("a\U0001F600b"), 1, 0, 0, 1, {0}, 0},
    {"Right steps over a pair", QSW("a\U0001F600b"), 1, 1, {Key(kRight)}, QSW("a\U0001F600b"), 3, 0, 0, 3, {0}, 0},
    {"Backspace removes a pair whole", QSW("a\U0001F600b"), 3, 3, {Key(kBack)}, QSW("ab"), 1, 0, 0, 1, {0}, 1},
    {"Backspace removes a leading pair whole", QSW("\U0001F600a"), 2, 2, {Key(kBack)}, QSW("a"), 0, 0, 0, 0, {0}, 1},
    {"Delete removes a pair whole", QSW("a\U0001F600b"), 1, 1, {Key(kDelete)}, QSW("ab"), 1, 0, 0, 1, {0}, 1},
    {"Shift+Left selects a pair", QSW("a\U0001F600b"), 3, 3, {SL}, QSW("a\U0001F600b"), 1, 1, 2, 3, {0}, 0},
    {"Shift+Right selects a pair", QSW("a\U0001F600b"), 1, 1, {SR}, QSW("a\U0001F600b"), 3, 1, 2, 1, {0}, 0},
    {"Shift+Left takes a pair off again", QSW("a\U0001F600b"), 1, 1, {SR, SL}, QSW("a\U0001F600b"), 1, 1, 0, 1, {0, 0}, 0},
    {"Shift+Left grows over a pair", QSW("a\U0001F600b"), 4, 3, {SL}, QSW("a\U0001F600b"), 1, 1, 3, 4, {0}, 0},
    {"Ctrl+Right over a word with a pair", QSW("a\U0001F600 b"), 0, 0, {CR}, QSW("a\U0001F600 b"), 4, 0, 0, 4, {0}, 0},
    {"a typed pair goes in whole", QSW("ab"), 1, 1, {Char(kHigh), Char(kLow)}, QSW("a\U0001F600b"), 3, 0, 0, 3, {0, 0}, 1},
    {"a low surrogate without a high one is dropped", QSW("ab"), 1, 1, {Char(kLow)}, QSW("ab"), 1, 0, 0, 1, {0}, 0},
    {"a high surrogate followed by another character is dropped", QSW("ab"), 1, 1, {Char(kHigh), Char('x')}, QSW("axb"), 2, 0, 0, 2, {0, 0}, 1},
    {"a second high surrogate replaces the waiting one", QSW(""), 0, 0, {Char(0xD83C), Char(kHigh), Char(kLow)}, QSW("\U0001F600"), 2, 0, 0, 2, {0, 0, 0}, 1},
    {"a pair that does not fit is refused whole", QSW("abc"), 3, 3, {Char(kHigh), Char(kLow)}, QSW("abc"), 3, 0, 0, 3, {0, 0}, 0, 4},
    {"a pair that just fits", QSW("abc"), 3, 3, {Char(kHigh), Char(kLow)}, QSW("abc\U0001F600"), 5, 0, 0, 5, {0, 0}, 1, 5},
    {"a filter listing the pair allows it", QSW(""), 0, 0, {Char(kHigh), Char(kLow), Char('x')}, QSW("\U0001F600"), 2, 0, 0, 2, {0, 0, 0}, 1, 0, false, QSW("\U0001F600"), true},
    {"a read-only box swallows a pair", QSW("ab"), 1, 1, {Char(kHigh), Char(kLow)}, QSW("ab"), 1, 0, 0, 1, {0, 0}, 0, 0, true},
};

// Plays the rows of the tables above through Run; the tests further down call the box's caret,
// selection and deletion methods directly, without keys.
class TextBoxKeysTest : public TextBoxModelTest {
protected:
    // Applies all of a row's settings, defaults included, so that no filter, limit or read-only
    // state is carried over from the row before.
    void Run(const KeyRow& row)
    {
        SCOPED_TRACE(row.name);
        SetUpState(WString(row.text), row.anchor, row.caret);
        Box().SetCharacterFilter(WString(row.filter), row.allow);
        // No row's limit cuts its starting text, so the text under test is the one written in the
        // row.
        Box().SetMaxLength(row.maxLength);
        Box().SetReadOnly(row.readOnly);
        // Created last, so that the changes made by setting up the state are not counted as the
        // row's own.
        RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = Record({QSW("NID_TEXTBOX_TEXT_CHANGE")});
        std::vector<Result> results;
        for (uint32_t code : row.keys)
            results.push_back(Send(code));
        // EXPECT, not ASSERT, lets one failing row report its text, caret and selection together
        // and lets the rows after it run.
        EXPECT_EQ(results, row.results);
        EXPECT_EQ(Utf8(Box().GetLabelText()), Utf8(WString(row.textAfter)));
        EXPECT_EQ(Box().GetCaretPosition(), row.caretAfter);
        EXPECT_EQ(Box().GetSelectionStart(), row.startAfter);
        EXPECT_EQ(Box().GetSelectionLength(), row.lengthAfter);
        EXPECT_EQ(Box().GetSelectionAnchor(), row.anchorAfter);
        EXPECT_EQ(recorderRCPtr->Ids().size(), row.changes);
    }
};

TEST_F(TextBoxKeysTest, MovesAndSelects)
{
    for (const KeyRow& row : kMoveRows)
        Run(row);
}

TEST_F(TextBoxKeysTest, DeletesAndTypes)
{
    for (const KeyRow& row : kEditRows)
        Run(row);
}

// Checks the moves through the keys; FindsWordStartsByTheWhiteSpaceClass checks the boundaries
// themselves.
TEST_F(TextBoxKeysTest, MovesByWords)
{
    for (const KeyRow& row : kWordRows)
        Run(row);
}

TEST_F(TextBoxKeysTest, ExtendsToHomeAndEndFromEitherSideOfTheAnchor)
{
    for (const KeyRow& row : kHomeEndRows)
        Run(row);
}

TEST_F(TextBoxKeysTest, NeverSplitsASurrogatePair)
{
    for (const KeyRow& row : kPairRows)
        Run(row);
}

TEST_F(TextBoxKeysTest, FindsWordStartsByTheWhiteSpaceClass)
{
    struct Case {
        const WChar* text;
        int32_t caret;
        int32_t previous;
        int32_t next;
    };
    // Going forward, the expected index lies past blanks, then a word, then the blanks after it;
    // going back, past blanks, then to the start of a word. From 7 in "ab   cd  ef" that gives 11
    // and 5. The ideographic space U+3000, the no-break space U+00A0 and the tab count as blanks
    // like the ordinary space.
    const Case cases[] = {
        {QSW("ab   cd  ef"), 0, 0, 5},  {QSW("ab   cd  ef"), 1, 0, 5},   {QSW("ab   cd  ef"), 3, 0, 9},
        {QSW("ab   cd  ef"), 5, 0, 9},  {QSW("ab   cd  ef"), 7, 5, 11},   {QSW("ab   cd  ef"), 9, 5, 11},
        {QSW("ab   cd  ef"), 11, 9, 11}, {QSW("  ab"), 0, 0, 4},         {QSW("  ab"), 1, 0, 4},
        {QSW("  ab"), 2, 0, 4},         {QSW("  ab"), 4, 2, 4},          {QSW("ab  "), 2, 0, 4},
        {QSW("ab  "), 4, 0, 4},         {QSW("a\u3000b"), 0, 0, 2},      {QSW("a\u3000b"), 3, 2, 3},
        {QSW("a\u00A0b"), 0, 0, 2},     {QSW("a\tb"), 0, 0, 2},          {QSW(""), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(WString(c.text)) + " at " + std::to_string(c.caret));
        // The two searches take no index and start from the caret, so the caret has to be placed
        // for each case.
        SetUpState(WString(c.text), c.caret, c.caret);
        EXPECT_EQ(Box().FindPreviousWordStart(), c.previous);
        EXPECT_EQ(Box().FindNextWordStart(), c.next);
    }
}

TEST_F(TextBoxKeysTest, PassesOnTheKeysItLeavesAlone)
{
    struct Case {
        const char* name;
        uint32_t code;
        // 1 means the box leaves the key to others, 0 that it keeps it. Neither says that anything
        // changed, which is why the text, caret and selection are checked for both.
        Result result;
        // The result expected once SetKeepsVerticalKeys is on. It differs from the plain one for
        // Up and Down alone, with Shift, Ctrl or both, but not with Alt.
        Result keepingVerticalKeys;
    };
    // Letter, digit and space keys return 0 although they insert nothing, as the text comes with a
    // separate character code; with Ctrl or Alt they are passed on. A code with the top bit set is
    // swallowed even when the rest of it spells Left, so the caret must stay at 2.
    const Case cases[] = {
        {"Up", Key(kUp), 1, 0},
        {"Shift+Up", Key(kUp, kShift), 1, 0},
        {"Ctrl+Down", Key(kDown, kCtrl), 1, 0},
        {"Ctrl+Shift+Down", Key(kDown, kCtrl | kShift), 1, 0},
        {"Alt+Up is any other key", Key(kUp, kAlt), 1, 1},
        {"F1", Key(0x70), 1, 1},
        {"Tab", Key(0x09), 1, 1},
        {"the A key waits for its character", Key('A'), 0, 0},
        {"Shift+A", Key('A', kShift), 0, 0},
        {"the space bar", Key(0x20), 0, 0},
        {"a digit key", Key('5'), 0, 0},
        {"Ctrl+B", Key('B', kCtrl), 1, 1},
        {"Alt+5", Key('5', kAlt), 1, 1},
        {"an OEM key", Key(0xBA), 1, 1},
        {"a key going up", 0x25u << 16, 0, 0},
        {"the empty code", 0x80000000u, 0, 0},
        {"a code with the top bit", 0x80000000u | Key(kLeft), 0, 0},
        {"Enter with the text accepted", Key(kReturn), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool keeps : {false, true}) {
            SetUpState(WString(QSW("abcd")), 2, 2);
            Box().SetKeepsVerticalKeys(keeps);
            // Made anew for each setting, so the empty list below speaks for this one key.
            RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = Record({QSW("NID_TEXTBOX_TEXT_CHANGE")});
            EXPECT_EQ(Send(c.code), keeps ? c.keepingVerticalKeys : c.result);
            EXPECT_EQ(Utf8(Box().GetLabelText()), "abcd");
            EXPECT_EQ(Box().GetCaretPosition(), 2);
            EXPECT_EQ(Box().GetSelectionLength(), 0);
            EXPECT_TRUE(recorderRCPtr->Ids().empty());
        }
    }
}

// --- Primitives --------------------------------------------------------------------------

TEST_F(TextBoxKeysTest, SetsTheCaretOnlyInsideTheText)
{
    struct Case {
        const char* name;
        int32_t position;
        // Makes no difference to the result here: the current index returns 1 with it or without
        // it.
        bool force;
        Result result;
        // Expected of the caret and of the anchor alike. The text has four units, so 4 is the last
        // valid position and 5 is an error that moves nothing; 2 falls inside the pair, becomes 1
        // and so counts as the index already held.
        int32_t caret;
    };
    // From "a\U0001F600b" with the caret at 1.
    const Case cases[] = {
        {"below 0", -1, false, QS_E_INVALIDARG, 1},
        {"past the end", 5, false, QS_E_INVALIDARG, 1},
        {"the same index", 1, false, 1, 1},
        {"the same index forced", 1, true, 1, 1},
        {"another index", 4, false, 0, 4},
        {"between the halves of a pair: the pair's start", 2, false, 1, 1},
        {"the end", 4, true, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("a\U0001F600b")), 1, 1);
        EXPECT_EQ(Box().SetCaretPosition(c.position, c.force), c.result);
        EXPECT_EQ(Box().GetCaretPosition(), c.caret);
        // Setting the caret takes the anchor along, so no selection opens between the old position
        // and the new one.
        EXPECT_EQ(Box().GetSelectionAnchor(), c.caret);
    }
}

TEST_F(TextBoxKeysTest, SelectsRangesAndExtendsFromTheAnchor)
{
    struct Case {
        const char* name;
        int32_t first;
        // Inclusive, unlike a caret position: the ends 2 and 4 select three units, and an end
        // equal to the length is out of range.
        int32_t last;
        Result result;
        int32_t start;
        int32_t length;
        // The lower end even when the ends are given in reverse, so (4, 2) and (2, 4) leave the
        // same state.
        int32_t anchor;
    };
    // From "abcdef" with 1..2 selected (anchor 1, caret 3).
    const Case selectCases[] = {
        {"(-1, x) clears", -1, 4, 0, 0, 0, 0},
        {"(0, -1) selects all", 0, -1, 0, 0, 6, 0},
        {"ends in order", 2, 4, 0, 2, 3, 2},
        {"ends reversed", 4, 2, 0, 2, 3, 2},
        {"the same selection again", 1, 2, 1, 1, 2, 1},
        {"another negative first end", -2, 3, 1, 1, 2, 1},
        {"a first end at the length", 6, 2, 1, 1, 2, 1},
        {"a last end at the length", 2, 6, 1, 1, 2, 1},
        {"a negative last end", 2, -1, 1, 1, 2, 1},
    };
    for (const Case& c : selectCases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("abcdef")), 1, 3);
        EXPECT_EQ(Box().SelectRange(c.first, c.last), c.result);
        EXPECT_EQ(Box().GetSelectionStart(), c.start);
        EXPECT_EQ(Box().GetSelectionLength(), c.length);
        EXPECT_EQ(Box().GetSelectionAnchor(), c.anchor);
        // Selecting a range never moves the caret, not even when it clears the selection or
        // selects all.
        EXPECT_EQ(Box().GetCaretPosition(), 3);
    }

    // Ends inside a pair move outward to whole characters.
    SetUpState(WString(QSW("a\U0001F600\U0001F600b")), 0, 0);
    // The pairs fill 1 to 2 and 3 to 4. The ends 2 and 3 are the low half of the first and the
    // high half of the second, so the range widens to 1 to 4, four units.
    EXPECT_EQ(Box().SelectRange(2, 3), 0);
    EXPECT_EQ(Box().GetSelectionStart(), 1);
    EXPECT_EQ(Box().GetSelectionLength(), 4);

    // There is no result column; a position past the end shows by its unchanged caret. Its start
    // of 0 also tells it from an extension onto the anchor, which gives start 2 with the same
    // length of 0.
    struct ExtendCase {
        const char* name;
        int32_t position;
        int32_t caret;
        int32_t start;
        int32_t length;
    };
    // From "abcdef" with the caret and anchor at 2.
    const ExtendCase extendCases[] = {
        {"to the right", 5, 5, 2, 3},
        {"to the left", 0, 0, 0, 2},
        {"to the anchor", 2, 2, 2, 0},
        {"past the end: nothing", 7, 2, 0, 0},
    };
    for (const ExtendCase& c : extendCases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("abcdef")), 2, 2);
        Box().ExtendSelectionTo(c.position);
        EXPECT_EQ(Box().GetCaretPosition(), c.caret);
        EXPECT_EQ(Box().GetSelectionStart(), c.start);
        EXPECT_EQ(Box().GetSelectionLength(), c.length);
        // The anchor holds through each extension, which is what lets a later one turn round to
        // its other side.
        EXPECT_EQ(Box().GetSelectionAnchor(), 2);
    }
}

TEST_F(TextBoxKeysTest, DeletesRangesWithinTheTextOnly)
{
    struct Case {
        const char* name;
        const WChar* text;
        int32_t start;
        int32_t count;
        bool readOnly;
        Result result;
        const WChar* textAfter;
        int32_t caret;
    };
    // A range that does not fit is refused, not shortened: 4 + 3 = 7 goes past the length of 6, so
    // nothing is deleted. A range that cuts a pair is widened: one unit from 2 becomes the units 1
    // and 2, and two units from 0 become three.
    const Case cases[] = {
        {"a run", QSW("abcdef"), 1, 2, false, 0, QSW("adef"), 1},
        {"read-only", QSW("abcdef"), 1, 2, true, 1, QSW("abcdef"), 6},
        {"starting at the end", QSW("abcdef"), 6, 1, false, 1, QSW("abcdef"), 6},
        {"running past the end", QSW("abcdef"), 4, 3, false, 1, QSW("abcdef"), 6},
        {"nothing", QSW("abcdef"), 2, 0, false, 1, QSW("abcdef"), 6},
        {"starting inside a pair takes the pair", QSW("a\U0001F600b"), 2, 1, false, 0, QSW("ab"), 1},
        {"ending inside a pair takes the pair", QSW("a\U0001F600b"), 0, 2, false, 0, QSW("b"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WString text(c.text);
        // The caret starts at the end, so a refused call shows by the caret still standing there,
        // while a deletion moves it to the start of the removed part.
        SetUpState(text, text.GetLength(), text.GetLength());
        Box().SetReadOnly(c.readOnly);
        EXPECT_EQ(Box().DeleteRange(c.start, c.count), c.result);
        EXPECT_EQ(Utf8(Box().GetLabelText()), Utf8(WString(c.textAfter)));
        EXPECT_EQ(Box().GetCaretPosition(), c.caret);
    }
}

TEST_F(TextBoxKeysTest, SetsTheTextAndTheLimit)
{
    // Listens for validation as well, so that the exact lists below also prove that none was
    // announced.
    RCPtr<TestSupport::NotificationRecorder> recorderRCPtr =
        Record({QSW("NID_TEXTBOX_TEXT_CHANGE"), QSW("NID_TEXTBOX_VALIDATING")});
    EXPECT_EQ(Box().SetText(WString(QSW("abcdef"))), 0);
    EXPECT_EQ(Box().SetCaretPosition(4, false), 0);
    EXPECT_EQ(Box().SetText(WString(QSW("abcdef"))), 1) << "the same text again";
    // Setting an equal text is no change: the caret keeps its place and no second notification
    // follows.
    EXPECT_EQ(Box().GetCaretPosition(), 4);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_TEXTBOX_TEXT_CHANGE"}));
    // SetText also makes its text the validated one, unlike SetEditedText below.
    EXPECT_EQ(Utf8(Box().GetValidatedText()), "abcdef");

    // An edited text leaves the validated text; the caret goes to the start on request.
    EXPECT_EQ(Box().SetEditedText(WString(QSW("xyz")), false), 0);
    EXPECT_EQ(Box().GetCaretPosition(), 4);
    EXPECT_EQ(Utf8(Box().GetValidatedText()), "abcdef");
    EXPECT_EQ(Box().SetEditedText(WString(QSW("abcdef")), true), 0);
    EXPECT_EQ(Box().GetCaretPosition(), 0);

    // A limit below the length cuts the text and puts the caret at the end, without
    // validating; a pair across the limit goes whole.
    Box().SetCaretPosition(1, false);
    // Drops what was recorded so far, so the next list holds just what the new limit causes.
    recorderRCPtr->Clear();
    Box().SetMaxLength(3);
    EXPECT_EQ(Utf8(Box().GetLabelText()), "abc");
    EXPECT_EQ(Box().GetCaretPosition(), 3);
    EXPECT_EQ(Box().GetMaxLength(), 3);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_TEXTBOX_TEXT_CHANGE"}));
    // Lifts the limit of 3 before a text of four units goes in.
    Box().SetMaxLength(0);
    Box().SetText(WString(QSW("a\U0001F600b")));
    Box().SetMaxLength(2);
    // A limit of 2 would keep "a" and the high half of the pair; the cut moves back to 1 instead,
    // and the caret follows to the new end.
    EXPECT_EQ(Utf8(Box().GetLabelText()), "a");
    EXPECT_EQ(Box().GetCaretPosition(), 1);
}

// --- Random sequences ---------------------------------------------------------------------

// Indices of units that are half of no pair.
std::vector<int32_t> LoneSurrogates(const WString& text)
{
    std::vector<int32_t> lone;
    const WChar* units = text.GetString();
    const int32_t n = text.GetLength();
    for (int32_t i = 0; i < n; ++i) {
        // The cast to 16 bits keeps the value within 0 to FFFF before it is widened, so the range
        // tests do not depend on whether WChar is signed.
        const uint32_t unit = static_cast<uint16_t>(units[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The test against n comes first, so a high half at the very end does not read past the
        // text and is reported as lone.
        if (high && i + 1 < n && static_cast<uint16_t>(units[i + 1]) >= 0xDC00 &&
            static_cast<uint16_t>(units[i + 1]) <= 0xDFFF) {
            // Steps over the low half as well; otherwise the next round would take it for a lone
            // one. The units D83D DE00 DE00 therefore give just index 2.
            ++i;
            continue;
        }
        if (high || low)
            lone.push_back(i);
    }
    return lone;
}

// True for an index that falls between a high half and its low half. In "a\U0001F600b" that is 2
// and no other index.
bool InsidePair(const WString& text, int32_t index)
{
    // Both ends of the text are valid boundaries, and the check keeps the reads at index - 1 and
    // index within the text.
    if (index <= 0 || index >= text.GetLength())
        return false;
    const uint32_t before = static_cast<uint16_t>(text.GetString()[index - 1]);
    const uint32_t at = static_cast<uint16_t>(text.GetString()[index]);
    return before >= 0xD800 && before <= 0xDBFF && at >= 0xDC00 && at <= 0xDFFF;
}

// Plays 40 sequences of 100 random actions and checks after each what must hold whatever came
// before, rather than an exact outcome. This reaches mixtures the tables do not list, such as a
// high half left waiting when a move or a paste follows.
TEST_F(TextBoxKeysTest, RandomSequencesKeepCaretSelectionAndPairsWhole)
{
    const uint32_t moves[] = {kLeft, kRight, kHome, kEnd};
    const uint32_t modifiers[] = {0, kShift, kCtrl, kCtrl | kShift};
    const WChar* const clipboardTexts[] = {QSW("x"), QSW("\U0001F600"), QSW("a b\tc"), QSW("\U0001F600 \U0001F600z")};
    // No limit is listed twice, which gives it two chances in five. 6 is below the seven units of
    // the starting text and so cuts it at once; -1 lets nothing be added, so the text can only
    // shrink.
    const int32_t limits[] = {0, 0, 6, 13, -1};
    // A fixed seed makes each run play the same steps, so the sequence and step named in a failure
    // can be played again. The numbers are reduced with % because the standard fixes the engine's
    // output but not that of the library's distributions.
    std::mt19937 random(36);
    for (int sequence = 0; sequence < 40; ++sequence) {
        SetUpState(WString(QSW("ab \U0001F600cd")), 0, 0);
        Box().SetMaxLength(limits[random() % 5]);
        for (int step = 0; step < 100; ++step) {
            // The ranges below set the weights out of 14: four for moves, two each for single
            // units, pairs, deleting keys and pastes, and one each for cut and delete.
            const uint32_t pick = random() % 14;
            std::string action;
            if (pick < 4) {
                const uint32_t vk = moves[random() % 4];
                const uint32_t mods = modifiers[random() % 4];
                Send(Key(vk, mods));
                action = "move " + std::to_string(vk) + "/" + std::to_string(mods);
            } else if (pick < 6) {
                // Halves are sent alone on purpose, including a second high half, to try whether
                // one ever gets into the text without its partner.
                const uint32_t units[] = {'a', ' ', 0xE9, kHigh, kLow, 0xD83C};
                const uint32_t unit = units[random() % 6];
                Send(Char(unit));
                action = "unit " + std::to_string(unit);
            } else if (pick < 8) {
                Send(Char(kHigh));
                Send(Char(kLow));
                action = "pair";
            } else if (pick < 10) {
                // Ctrl+A deletes nothing itself but leaves the whole text selected for a following
                // deletion, paste or typed character.
                const uint32_t keys[] = {Key(kBack), Key(kDelete), Key(kDelete, kShift), Key(kDelete, kCtrl), CtrlA};
                Send(keys[random() % 5]);
                action = "delete key";
            } else if (pick < 12) {
                PutOnClipboard(WString(clipboardTexts[random() % 4]));
                // Results are ignored here and for cut and delete: a command may rightly fail for
                // lack of room or of a selection, and the checks below must hold either way.
                Box().PerformEdit(kEditPaste);
                action = "paste";
            } else {
                Box().PerformEdit(pick == 12 ? kEditCut : kEditDelete);
                action = "cut or delete";
            }
            const WString& text = Box().GetLabelText();
            const int32_t n = text.GetLength();
            // Placed after the action so that the message can name it along with the step.
            SCOPED_TRACE("sequence " + std::to_string(sequence) + ", step " + std::to_string(step) + ": " + action);
            // ASSERT ends the test at the first broken rule, since the steps after it would start
            // from a damaged state and report errors that merely follow from it.
            ASSERT_EQ(Box().GetTextLength(), n);
            ASSERT_GE(Box().GetCaretPosition(), 0);
            ASSERT_LE(Box().GetCaretPosition(), n);
            ASSERT_GE(Box().GetSelectionAnchor(), 0);
            ASSERT_LE(Box().GetSelectionAnchor(), n);
            ASSERT_GE(Box().GetSelectionStart(), 0);
            ASSERT_GE(Box().GetSelectionLength(), 0);
            ASSERT_LE(Box().GetSelectionStart() + Box().GetSelectionLength(), n);
            ASSERT_TRUE(LoneSurrogates(text).empty()) << Utf8(text);
            ASSERT_FALSE(InsidePair(text, Box().GetCaretPosition()));
            ASSERT_FALSE(InsidePair(text, Box().GetSelectionStart()));
            // The end of the selection is tested as well as its start, since copying or deleting a
            // range with either end inside a pair would split it.
            ASSERT_FALSE(InsidePair(text, Box().GetSelectionStart() + Box().GetSelectionLength()));
            // Just a positive limit bounds the length: 0 stands for no limit, and under -1 the
            // starting text is kept although it is longer.
            if (Box().GetMaxLength() > 0) {
                ASSERT_LE(n, Box().GetMaxLength());
            }
        }
    }
}

} // namespace TextBoxKeysTests
} // namespace QS
