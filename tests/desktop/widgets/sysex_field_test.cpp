/*
 * Tests SysexField, which shows a fixed-capacity byte record as hex text. bind loads a key, a
 * length, the record, an apply callback and an enabled flag. Applying through the ✓ button, Enter
 * or submit parses the typed hex, passes the count and bytes to the callback, and shows what was
 * taken. bind also decides whether text still being typed survives a rebind, based on the key and
 * on whether the field left the screen.
 */
#include "desktop/widgets/sysex_field.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// A count of -1 marks a callback that was never called.
struct Applied {
    int count = -1;
    Bytes bytes;
};

// Returns a 64-byte record filled with zeros after the given leading bytes.
std::array<std::uint8_t, 64> record(std::initializer_list<std::uint8_t> first)
{
    std::array<std::uint8_t, 64> bytes{};
    std::copy(first.begin(), first.end(), bytes.begin());
    return bytes;
}

TEST(SysexField, StartsFromTheRecordsValidBytes)
{
    SysexField field;
    const auto bytes = record({0xF0, 0x7F, 0xF7});
    // A length of 3 shows the first three bytes in upper case, each followed by a space.
    field.bind("btn-0", 3, bytes, {});
    EXPECT_EQ(field.text(), "F0 7F F7 ");
    EXPECT_EQ(field.note(), QStringLiteral("Up to 64 bytes. Press Enter or \u2713 to apply."));

    SysexField erased;
    std::array<std::uint8_t, 16> small{};
    small.fill(0xAB);
    // The length of 200 exceeds the 16-byte capacity, so all 16 bytes show, and the note names 16.
    erased.bind("pad-0", 200, small, {});
    EXPECT_EQ(erased.text(), QString("AB ").repeated(16)) << "a length above the capacity shows the capacity";
    EXPECT_EQ(erased.note(), "Up to 16 bytes. Press Enter or \u2713 to apply.");
}

TEST(SysexField, ApplyParsesSubmitsAndShowsWhatWasTaken)
{
    struct Case {
        const char* typed;
        std::size_t capacity;
        int count;
        Bytes bytes;
        const char* shown;
    };
    Bytes sixteen;
    QString twenty;
    // twenty becomes "00 01 … 13 ", twenty lower-case two-digit bytes, and sixteen holds the bytes
    // 0 to 15.
    for (int i = 0; i < 20; ++i) {
        twenty += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0'));
        if (i < 16)
            sixteen.push_back(static_cast<std::uint8_t>(i));
    }
    const QByteArray twentyText = twenty.toLatin1();
    // The cases cover spaced lower case, unspaced pairs, a trailing lone nibble "7" that is
    // dropped (count 1), empty input (count 0), and twenty bytes cut to a 16-byte capacity.
    const Case cases[] = {
        {"f0 7e 7f 06 01 f7", 64, 6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, "F0 7E 7F 06 01 F7 "},
        {"F07E7F", 64, 3, {0xF0, 0x7E, 0x7F}, "F0 7E 7F "},
        {"F0 7", 64, 1, {0xF0}, "F0 "},
        {"", 64, 0, {}, ""},
        {twentyText.constData(), 16, 16, sixteen, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "},
    };
    for (const Case& c : cases) {
        SysexField field;
        Applied applied;
        // The buffer is filled with 0x11 so that the bound text differs from every typed case.
        const std::vector<std::uint8_t> buffer(c.capacity, 0x11);
        field.bind("k", 2, buffer, [&](int count, const Bytes& bytes) { applied = {count, bytes}; });
        field.editor()->setPlainText(QString::fromLatin1(c.typed));
        field.applyButton()->click();
        EXPECT_EQ(applied.count, c.count) << c.typed;
        EXPECT_EQ(applied.bytes, c.bytes) << c.typed;
        EXPECT_EQ(field.text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST(SysexField, EnterAppliesWithoutALineBreakEvenWhenUnchanged)
{
    SysexField field;
    std::vector<int> counts;
    const auto bytes = record({0xF0, 0xF7});
    field.bind("sus", 2, bytes, [&](int count, const Bytes&) { counts.push_back(count); });
    field.editor()->setFocus();
    // Return and Enter both apply the unchanged text, each with count 2. The text keeps no line
    // break.
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QTest::keyClick(field.editor(), Qt::Key_Enter);
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
    EXPECT_EQ(field.text(), "F0 F7 ");
}

TEST(SysexField, KeepsTypedTextWhileItsItemStaysOnScreen)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* field = new SysexField;
    layout->addWidget(field);
    page.show();

    Applied applied;
    const auto first = record({0xF0, 0x01, 0xF7});
    const auto polled = record({0xF0, 0x02, 0xF7});
    field->bind("pad-3", 3, first, {});
    field->editor()->setPlainText("F0 7E");
    // A rebind with the same key keeps the typed "F0 7E" but replaces the callback, and the later
    // submit uses the new one.
    field->bind("pad-3", 3, polled, [&](int count, const Bytes& bytes) { applied = {count, bytes}; });
    EXPECT_EQ(field->text(), "F0 7E") << "a rebuild after a poll keeps what is being typed";
    field->submit();
    EXPECT_EQ(applied.bytes, (Bytes{0xF0, 0x7E})) << "apply uses the callback of the latest rebuild";

    field->editor()->setPlainText("00");
    // A different key discards the typed text and shows the new record.
    field->bind("pad-4", 3, polled, {});
    EXPECT_EQ(field->text(), "F0 02 F7 ") << "another item starts from its record";

    field->editor()->setPlainText("00");
    field->hide(); // the user went to another section
    field->show();
    // After a hide and show, even the same key starts from the record.
    field->bind("pad-4", 3, first, {});
    EXPECT_EQ(field->text(), "F0 01 F7 ") << "a field that left the screen starts anew";
}

TEST(SysexField, DisabledFieldShowsButTakesNothing)
{
    SysexField field;
    int applied = 0;
    const auto bytes = record({0xF0, 0xF7});
    // The final false binds the field disabled, so it is read-only and neither Enter nor submit
    // calls back.
    field.bind("track-1", 2, bytes, [&](int, const Bytes&) { ++applied; }, false);
    EXPECT_EQ(field.text(), "F0 F7 ");
    EXPECT_TRUE(field.editor()->isReadOnly());
    EXPECT_FALSE(field.applyButton()->isEnabled());
    QTest::keyClick(field.editor(), Qt::Key_Return);
    field.submit();
    EXPECT_EQ(applied, 0);
}

} // namespace

TEST(SysexField, ShowsTwoWholeLinesAndScrollsTheRest)
{
    SysexField field;
    // At 260 pixels wide, 120 bytes wrap onto many lines.
    field.resize(260, field.sizeHint().height());
    const Bytes bytes(120, 0x7E);
    field.bind("pad-1", 120, bytes, {});
    field.show();
    QPlainTextEdit* edit = field.editor();
    QCoreApplication::processEvents();
    const QTextBlock block = edit->document()->firstBlock();
    const int lines = block.layout()->lineCount();
    ASSERT_GT(lines, 3) << "the text wraps onto several lines";
    // The average line height is the block's height divided by its line count.
    const double line = edit->document()->documentLayout()->blockBoundingRect(block).height() / lines;
    EXPECT_EQ(edit->viewport()->height(), qRound(2 * line)) << "two whole lines, no part of a third";
    // The scroll range must at least reach the lines beyond the first two.
    EXPECT_GE(edit->verticalScrollBar()->maximum(), lines - 2) << "the other lines are reached by scrolling";
}
