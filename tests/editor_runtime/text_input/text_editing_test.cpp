// Caret, selection and edits on UTF-8 text; the focus operation.
#include <gtest/gtest.h>

#include "editor_runtime/src/widgets/text_editing.h"
#include "editor_runtime/src/widgets/text_input.h"

namespace {

using namespace runtime;
namespace te = runtime::text_editing;

// "aé€😀" : 1 + 2 + 3 + 4 bytes; boundaries at 0, 1, 3, 6, 10.
const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(TextEditing, BoundariesStepWholeCodePoints) {
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < mixed.size();) forward.push_back(p = te::next_boundary(mixed, p));
    EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 3, 6, 10}));
    std::vector<std::size_t> backward{mixed.size()};
    for (std::size_t p = mixed.size(); p > 0;) backward.push_back(p = te::prev_boundary(mixed, p));
    EXPECT_EQ(backward, (std::vector<std::size_t>{10, 6, 3, 1, 0}));
    // Offsets inside a code point or past the end snap back to a boundary.
    EXPECT_EQ(te::snap(mixed, 4), 3u);
    EXPECT_EQ(te::snap(mixed, 9), 6u);
    EXPECT_EQ(te::snap(mixed, 99), 10u);
    // Stray continuation bytes do not run past the text's start.
    EXPECT_EQ(te::prev_boundary("\x80\x80", 2), 0u);
    EXPECT_EQ(te::next_boundary("", 0), 0u);
}

TEST(TextEditing, BackspaceAndDeleteRemoveOneCodePointOrTheSelection) {
    std::string t = mixed;
    TextCursor c;
    c.collapse_to(t.size());
    EXPECT_TRUE(te::erase_backward(t, c));  // the emoji, all four bytes
    EXPECT_EQ(t, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(c.caret, 6u);
    c.collapse_to(1);
    EXPECT_TRUE(te::erase_forward(t, c));  // é
    EXPECT_EQ(t, "a\xE2\x82\xAC");
    EXPECT_EQ(c, (TextCursor{1, 1}));
    // Nothing to remove at the ends of the text, or in an empty text.
    c.collapse_to(0);
    EXPECT_FALSE(te::erase_backward(t, c));
    c.collapse_to(t.size());
    EXPECT_FALSE(te::erase_forward(t, c));
    std::string empty;
    TextCursor e;
    EXPECT_FALSE(te::erase_backward(empty, e));
    EXPECT_FALSE(te::erase_forward(empty, e));
    // A selection goes as a whole, whichever way it was made.
    t = "hello world";
    c = {0, 6};
    EXPECT_TRUE(te::erase_forward(t, c));
    EXPECT_EQ(t, "world");
    EXPECT_EQ(c, (TextCursor{0, 0}));
}

TEST(TextEditing, TypingReplacesTheSelection) {
    std::string t = "brass ens";
    TextCursor c{5, 0};  // "brass" selected backwards from the caret
    EXPECT_TRUE(te::insert(t, c, te::typeable(U"\u00e9t\u00e9")));
    EXPECT_EQ(t, "\xC3\xA9t\xC3\xA9 ens");
    EXPECT_EQ(c, (TextCursor{5, 5}));
    // Nothing typed over no selection changes nothing.
    EXPECT_FALSE(te::insert(t, c, ""));
    // A cursor left inside a code point (the text changed under it) snaps first.
    c = {1, 1};
    EXPECT_TRUE(te::insert(t, c, "x"));
    EXPECT_EQ(t, "x\xC3\xA9t\xC3\xA9 ens");
}

TEST(TextEditing, OnlyTypeableCharactersAreInserted) {
    EXPECT_EQ(te::typeable(U"a\tb\r\n\x7f\x9b"
                           U"c"),
              "abc");
    EXPECT_EQ(te::typeable(std::u32string{char32_t(0xD800), char32_t(0x110000), U'z'}), "z");
    EXPECT_EQ(te::typeable(U"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextEditing, MovesCollapseOrExtendTheSelection) {
    const std::string t = mixed;
    TextCursor c;
    c.collapse_to(3);
    te::move_right(t, c, true);
    te::move_right(t, c, true);
    EXPECT_EQ(c, (TextCursor{10, 3}));
    EXPECT_EQ(te::selected(t, c), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    te::move_left(t, c, false);  // collapses to the selection's start
    EXPECT_EQ(c, (TextCursor{3, 3}));
    te::move_end(t, c, true);
    EXPECT_EQ(c, (TextCursor{10, 3}));
    te::move_home(c, true);  // the selection flips over the anchor
    EXPECT_EQ(c, (TextCursor{0, 3}));
    te::move_right(t, c, false);  // collapses to the selection's end
    EXPECT_EQ(c, (TextCursor{3, 3}));
    te::move_end(t, c, false);
    te::move_right(t, c, false);  // stays at the end
    EXPECT_EQ(c, (TextCursor{10, 10}));
    te::select_all(t, c);
    EXPECT_EQ(te::selected(t, c), t);
    std::string empty;
    te::move_left(empty, c, false);  // a stale cursor in an empty text
    EXPECT_EQ(c, (TextCursor{0, 0}));
}

}  // namespace

namespace {

// The focus operation on a bare tree: by id, one at a time, unknown ids unfocus everything.
TEST(FocusOperation, FocusesByIdAndTakesFocusFromEveryOtherInput) {
    using namespace runtime;
    auto node = [](std::string id) {
        Tree t;
        auto s = std::make_unique<TextInputState>();
        s->id = std::move(id);
        t.state = std::move(s);
        return t;
    };
    Tree root;
    root.children.push_back(node("a"));
    root.children.push_back(Tree{});
    root.children.back().children.push_back(node("b"));  // nested deeper
    EXPECT_EQ(focused_widget(root), "");
    EXPECT_TRUE(focus_widget(root, "b"));
    EXPECT_EQ(focused_widget(root), "b");
    EXPECT_TRUE(focus_widget(root, "a"));
    EXPECT_EQ(focused_widget(root), "a");
    EXPECT_FALSE(root.children[1].children[0].state_as<TextInputState>().focused);
    EXPECT_FALSE(focus_widget(root, "missing"));
    EXPECT_EQ(focused_widget(root), "");
}

}  // namespace
