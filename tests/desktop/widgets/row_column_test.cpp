#include "desktop/widgets/row_column.h"

#include "desktop/widgets/switch.h"
#include "support/async.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>

using namespace quirrel;

namespace {

// A column in a scroll area that fills a shown window of that size.
struct ScrollingColumn {
    explicit ScrollingColumn(QSize size) : scroll(new QScrollArea(&window)), column(new RowColumn)
    {
        scroll->setWidgetResizable(true);
        scroll->setWidget(column);
        (new QVBoxLayout(&window))->addWidget(scroll);
        window.resize(size);
        window.show();
    }

    QWidget window;
    QScrollArea* scroll;
    RowColumn* column;
};

// A column shape in short: one letter per row (d dropdown, s switch, h hint, l section label,
// g gap), optionally with ":key" for a keyed row.
using Shape = std::vector<std::string>;

// Runs one pass of the shape and gives each row's widget by its identity in the shape.
std::map<std::string, QPointer<QWidget>> describe(RowColumn& column, const Shape& shape,
                                                  RowColumn::Use use = RowColumn::Use::Show)
{
    std::map<std::string, QPointer<QWidget>> widgets;
    std::map<char, int> unkeyed;
    RowColumn::Pass rows(column, use);
    for (const std::string& row : shape) {
        const auto colon = row.find(':');
        const char kind = row[0];
        std::string id = row;
        if (colon != std::string::npos)
            rows.keyed(QString::fromStdString(row.substr(colon + 1)));
        else
            id += "#" + std::to_string(unkeyed[kind]++);
        while (widgets.count(id))
            id += "+";
        QWidget* widget = nullptr;
        switch (kind) {
        case 'd':
            widget = &rows.dropdown();
            break;
        case 's':
            widget = &rows.switchRow();
            break;
        case 'h': {
            NameHint& hint = rows.hint();
            hint.bind(QStringLiteral("hint"));
            widget = &hint;
            break;
        }
        case 'l':
            rows.sectionLabel(QStringLiteral("LABEL"));
            widget = column.row(column.rowCount() - 1);
            break;
        default:
            rows.gap(4);
            widget = column.row(column.rowCount() - 1);
        }
        widgets[id] = widget;
    }
    return widgets;
}

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RowColumnShapes, RowsAreKeptReplacedAndRemovedByIdentity)
{
    struct Case {
        const char* name;
        Shape before, after;
        int made;                  // widgets the second pass makes
        std::vector<std::string> kept; // identities whose widget survives
    };
    const Case cases[] = {
        {"same shape", {"l", "d", "s", "d"}, {"l", "d", "s", "d"}, 0, {"l#0", "d#0", "s#0", "d#1"}},
        {"row inserted mid-column", {"d", "d", "d"}, {"d", "h", "d", "d"}, 1, {"d#0", "d#1", "d#2"}},
        {"row removed mid-column", {"d", "h", "d", "s"}, {"d", "d", "s"}, 0, {"d#0", "d#1", "s#0"}},
        {"another kind at the same place", {"d", "s"}, {"d", "h"}, 1, {"d#0"}},
        {"keyed rows follow their key", {"d:type", "d:channel", "d:red", "d:green"}, {"d:type", "d:red", "d:green"}, 0,
         {"d:type", "d:red", "d:green"}},
        {"a key given twice makes its own row", {"d:red"}, {"d:red", "d:red"}, 1, {"d:red"}},
    };
    for (const Case& c : cases) {
        RowColumn column;
        auto before = describe(column, c.before);
        const int madeBefore = column.widgetsMade();
        auto after = describe(column, c.after);
        EXPECT_EQ(column.widgetsMade() - madeBefore, c.made) << c.name;
        for (const std::string& id : c.kept)
            EXPECT_EQ(before[id].data(), after[id].data()) << c.name << ": " << id;
        ASSERT_EQ(column.rowCount(), static_cast<int>(c.after.size())) << c.name;
        for (int i = 0; i < column.rowCount(); ++i)
            EXPECT_EQ(column.layout()->itemAt(i)->widget(), column.row(i)) << c.name << ": laid out in pass order";

        for (const auto& [id, widget] : before) {
            if (after.count(id))
                continue;
            ASSERT_TRUE(widget) << c.name << ": " << id << " is kept for a later pass";
            EXPECT_TRUE(widget->isHidden()) << c.name << ": " << id;
            EXPECT_LT(column.layout()->indexOf(widget), 0) << c.name << ": " << id << " takes no room";
        }
        const int madeAfter = column.widgetsMade();
        auto again = describe(column, c.before);
        EXPECT_EQ(column.widgetsMade(), madeAfter) << c.name << ": going back makes no widgets";
        for (const auto& [id, widget] : before) {
            EXPECT_EQ(again[id].data(), widget.data()) << c.name << ": " << id;
            EXPECT_FALSE(widget->isHidden()) << c.name << ": " << id << " shown again";
        }
    }
}

// A pass ahead leaves the rows on show as they are (the rows it shares with them are bound on
// spare widgets), and makes the others hidden; the pass that first shows them takes those and
// counts them as made then.
TEST(RowColumnShapes, APassAheadMakesHiddenRowsThatALaterPassShows)
{
    const Shape shown{"d", "s", "d:red"};
    const Shape ahead{"d", "h", "d", "d:red", "d:green", "s"};
    const std::vector<std::string> madeAhead{"h#0", "d#1", "d:green"};
    RowColumn column;
    const auto onShow = describe(column, shown);
    const int made = column.widgetsMade();
    std::vector<QWidget*> rows;
    for (int i = 0; i < column.rowCount(); ++i)
        rows.push_back(column.row(i));

    const auto early = describe(column, ahead, RowColumn::Use::Ahead);
    column.show();
    EXPECT_EQ(column.widgetsMade(), made);
    ASSERT_EQ(column.rowCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < column.rowCount(); ++i) {
        EXPECT_EQ(column.row(i), rows[static_cast<std::size_t>(i)]);
        EXPECT_EQ(column.layout()->itemAt(i)->widget(), rows[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(column.row(i)->isVisible());
    }
    for (const auto& [id, widget] : early) {
        ASSERT_TRUE(widget) << id;
        EXPECT_TRUE(widget->isHidden()) << id << " stays hidden when the column shows";
        EXPECT_LT(column.layout()->indexOf(widget), 0) << id;
        for (const auto& [shownId, shownWidget] : onShow)
            EXPECT_NE(widget.data(), shownWidget.data()) << id << " is not the row on show as " << shownId;
    }

    const auto later = describe(column, ahead);
    EXPECT_EQ(column.widgetsMade(), made + static_cast<int>(madeAhead.size()));
    for (const std::string& id : madeAhead)
        EXPECT_EQ(later.at(id).data(), early.at(id).data()) << id << " was made ahead";
    for (const auto& [id, widget] : onShow)
        EXPECT_EQ(later.at(id).data(), widget.data()) << id << " keeps its widget";
    for (const auto& [id, widget] : later)
        EXPECT_TRUE(widget->isVisible()) << id;
}

// Items that note which of them were read for their text.
class ReadItems : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            read.insert(index.row());
        return QStringListModel::data(index, role);
    }
    mutable std::set<int> read;
};

// A dropdown measures all of its items' texts on its first show; one made ahead has been measured
// already, so the pass that first shows it reads no item but the shown one.
TEST(RowColumnShapes, ADropdownMadeAheadIsNotMeasuredAgainWhenFirstShown)
{
    QStringList names;
    for (int i = 0; i < 128; ++i)
        names.append(QStringLiteral("Item %1").arg(i));
    ReadItems items(names);
    ScrollingColumn view({300, 200});
    {
        RowColumn::Pass rows(*view.column);
        rows.switchRow();
    }
    {
        RowColumn::Pass rows(*view.column, RowColumn::Use::Ahead);
        rows.dropdown().comboBox()->setModel(&items);
    }
    items.read.clear();

    QComboBox* box = nullptr;
    {
        RowColumn::Pass rows(*view.column);
        box = rows.dropdown().comboBox();
    }
    ASSERT_EQ(box->model(), &items) << "the row made ahead";
    view.window.repaint();
    EXPECT_TRUE(box->isVisible());
    items.read.erase(box->currentIndex());
    EXPECT_TRUE(items.read.empty()) << items.read.size() << " items read again on the first show";
}

// A row that notes each text it paints.
class PaintedTexts : public QWidget {
public:
    PaintedTexts(QWidget* parent, std::vector<QString>& log) : QWidget(parent), m_log(log) {}
    QString text;
    QSize sizeHint() const override { return {100, 20}; }

protected:
    void paintEvent(QPaintEvent*) override { m_log.push_back(text); }

private:
    std::vector<QString>& m_log;
};

// A pass ahead paints every row it describes once, so their texts' glyphs are ready for the
// visit: those it makes and those it binds on a spare in place of a row on show, which keep
// their own texts and are not painted.
TEST(RowColumnShapes, APassAheadPaintsEveryRowItDescribesOnce)
{
    std::vector<QString> painted;
    ScrollingColumn view({300, 200});
    const auto describeTexts = [&](const QStringList& texts, RowColumn::Use use) {
        RowColumn::Pass rows(*view.column, use);
        for (const QString& text : texts)
            rows.custom<PaintedTexts>([&](QWidget* parent) { return new PaintedTexts(parent, painted); }).text = text;
    };
    describeTexts({"shown 1", "shown 2"}, RowColumn::Use::Show);
    view.window.repaint();
    painted.clear();

    describeTexts({"ahead 1", "ahead 2", "ahead 3"}, RowColumn::Use::Ahead);
    std::sort(painted.begin(), painted.end());
    EXPECT_EQ(painted, (std::vector<QString>{"ahead 1", "ahead 2", "ahead 3"}));
    painted.clear();
    view.window.repaint();
    EXPECT_TRUE(painted.empty()) << "the rows on show keep their texts";
}

TEST(RowColumnShapes, ARowReplacedDuringItsOwnTap)
{
    RowColumn column;
    bool tapped = false;
    std::function<void()> tap;
    const auto build = [&] {
        RowColumn::Pass rows(column);
        if (tapped)
            rows.switchRow();
        else
            rows.button(QStringLiteral("Go"), QIcon(), tap);
    };
    tap = [&] {
        tapped = true;
        build();
    };
    build();
    QPointer<QPushButton> button = qobject_cast<QPushButton*>(column.row(0));
    ASSERT_TRUE(button);
    button->click(); // the tap rebuilds the column without the button
    EXPECT_TRUE(qobject_cast<SwitchRow*>(column.row(0)));
    deliverDeferredDeletes();
    ASSERT_TRUE(button) << "not deleted inside its own tap";
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(column.rowCount(), 1);
}

TEST(RowColumnShapes, ARebuildKeepsScrollAndFocus)
{
    ScrollingColumn view({300, 200});
    QScrollArea* scroll = view.scroll;
    RowColumn* column = view.column;
    view.window.activateWindow();

    const auto build = [&](bool extraRow) {
        RowColumn::Pass rows(*column);
        for (int i = 0; i < 20; ++i) {
            rows.dropdown().bind(QStringLiteral("Row %1").arg(i), 0, {{0, QStringLiteral("zero")}}, {});
            if (extraRow && i == 18)
                rows.hint().bind(QStringLiteral("new"));
        }
    };
    build(false);
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    QComboBox* focused = qobject_cast<DropdownRow*>(column->row(17))->comboBox();
    focused->setFocus();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_TRUE(test::waitUntil([&] { return focused->hasFocus(); }));

    build(true); // a row appears below the focused one
    QCoreApplication::processEvents();
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(qobject_cast<DropdownRow*>(column->row(17))->comboBox(), focused);
}

} // namespace

namespace {

TEST(RowColumnShapes, WrappingChipsGetTheirHeightInAScrollingColumn)
{
    ScrollingColumn view({340, 300});
    QScrollArea* scroll = view.scroll;
    RowColumn* column = view.column;
    ChipSet* chips = nullptr;
    {
        RowColumn::Pass rows(*column);
        chips = &rows.chips();
        chips->bind(numberLabels(1, 16), 0, {});
        for (int i = 0; i < 12; ++i) // more than the view holds: the column scrolls
            rows.dropdown().bind(QStringLiteral("Row %1").arg(i), 0, {{0, QStringLiteral("zero")}}, {});
    }
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_GE(chips->height(), chips->heightForWidth(chips->width())) << "no line of chips cut off";
    EXPECT_GT(chips->heightForWidth(chips->width()), 30);
}

} // namespace

namespace {

// Counts the moves and resizes a widget goes through.
class GeometryChanges : public QObject {
public:
    explicit GeometryChanges(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

// A pass that makes the column taller than the view: the rows above the change are laid out once
// and never squeezed on the way, so they are neither moved nor painted again.
TEST(RowColumnShapes, RowsAboveAGrowingChangeKeepTheirGeometry)
{
    ScrollingColumn view({340, 300});
    QScrollArea* scroll = view.scroll;
    RowColumn* column = view.column;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the width stays
    const auto build = [&](int dropdowns) {
        RowColumn::Pass rows(*column);
        rows.chips().bind(numberLabels(1, 16), 0, {});
        for (int i = 0; i < dropdowns; ++i)
            rows.keyed(QStringLiteral("row %1").arg(i))
                .dropdown()
                .bind(QStringLiteral("Row %1").arg(i), 0, {{0, QStringLiteral("zero")}}, {});
    };
    build(12);
    build(1); // rows kept hidden, to come back
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() == 0; }));
    QCoreApplication::processEvents();
    auto* chips = static_cast<ChipSet*>(column->row(0));
    const QRect before = chips->geometry();
    GeometryChanges changes(chips);

    build(12);
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count, 0) << "the chips above the new rows were laid out again";
    EXPECT_EQ(chips->geometry(), before);
    EXPECT_GE(column->height(), column->row(12)->geometry().bottom()) << "the last row is inside the column";
}

} // namespace
