#include "Page.h"

#include "app/Controls.h"
#include "app/Layout.h"
#include "app/OutputPane.h"
#include "app/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace Vantrim {

using namespace style;

const ControlPlace& PagePlan::place(const char* controlName) const
{
    for (const ControlPlace& control : controls) {
        if (qstrcmp(control.name, controlName) == 0)
            return control;
    }
    qFatal("page %s has no place for %s", name, controlName);
}

QString PagePlan::fileName() const
{
    return header.simplified().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

Page::Page(PageHost& host, const PagePlan& plan)
    : host_(host), plan_(plan), layout_(new AnchorLayout(this, TabControl::pageArea.size()))
{
    setObjectName(QLatin1String(plan.name));
    resize(TabControl::pageArea.size());
    setColours(this, appWorkspace(), control());
}

void Page::profilesListed(const QStringList&) {}

void Page::windowShown() {}

template <typename T>
T* Page::place(T* widget, const char* name)
{
    const ControlPlace& where = plan_.place(name);
    widget->setObjectName(QLatin1String(name));
    widget->setParent(this);
    switch (where.font) {
    case ControlFont::Inherited: break;
    case ControlFont::CourierNew9: widget->setFont(courierNew(9)); break;
    case ControlFont::CourierNew975: widget->setFont(courierNew(9.75)); break;
    case ControlFont::MsSansSerif12: widget->setFont(msSansSerif(12)); break;
    case ControlFont::TimesNewRoman9: widget->setFont(timesNewRoman(9)); break;
    }
    layout_->add(widget, where.design, where.anchors);
    order_.push_back({where.tabIndex, widget});
    return widget;
}

QLabel* Page::heading(const char* name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    setColours(label, controlDarkDark(), controlText());
    return place(label, name);
}

QLabel* Page::fieldLabel(const char* name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return place(label, name);
}

QPushButton* Page::button(const char* name, const QString& text)
{
    auto* button = new QPushButton(text);
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, appWorkspace());
    palette.setColor(QPalette::ButtonText, highlightText());
    button->setPalette(palette);
    return place(button, name);
}

QPushButton* Page::exitButton(const char* name)
{
    QPushButton* exit = button(name, QStringLiteral("Exit"));
    connect(exit, &QPushButton::clicked, this, [this] { window()->close(); });
    return exit;
}

OutputPane* Page::pane(const char* name, bool wrap, const QLabel* heading)
{
    auto* pane = new OutputPane;
    pane->setWordWrap(wrap);
    pane->setAccessibleName(heading->text());
    return place(pane, name);
}

QComboBox* Page::profileList(const char* name, QLabel* label)
{
    auto* list = new QComboBox;
    list->setEditable(true);
    // Typed text never becomes an entry: the entries must stay aligned with
    // the profile table.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setAccessibleName(label->text());
    // The edit field, where typing goes, is read out on its own too.
    list->lineEdit()->setAccessibleName(label->text());
    label->setBuddy(list);
    return place(list, name);
}

DataGrid* Page::grid(const char* name, const QString& captionText, QAbstractItemModel* model)
{
    auto* grid = new DataGrid(captionText);
    grid->caption()->setFont(courierNew(9));
    setColours(grid->caption(), controlDarkDark(), controlText());
    grid->setModel(model);
    QHeaderView* header = grid->view()->horizontalHeader();
    header->setDefaultSectionSize(168);
    QPalette palette = header->palette();
    palette.setColor(QPalette::ButtonText, controlText());
    palette.setColor(QPalette::WindowText, controlText());
    header->setPalette(palette);
    return place(grid, name);
}

QWidget* Page::tabStop(bool last) const
{
    // order_ is sorted by tab index once the layout is finished.
    const auto takes = [](const std::pair<int, QWidget*>& entry) {
        const QWidget* widget = entry.second;
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
    };
    if (last) {
        const auto found = std::find_if(order_.rbegin(), order_.rend(), takes);
        return found == order_.rend() ? nullptr : found->second;
    }
    const auto found = std::find_if(order_.begin(), order_.end(), takes);
    return found == order_.end() ? nullptr : found->second;
}

bool Page::focusNextPrevChild(bool next)
{
    const QWidget* focused = QApplication::focusWidget();
    const auto holds = [&](const QWidget* control) {
        return focused && (control == focused || control->isAncestorOf(focused) || control->focusProxy() == focused);
    };
    const auto takes = [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
    };
    std::vector<QWidget*> stops;
    for (const auto& [index, widget] : order_) {
        if (takes(widget))
            stops.push_back(widget);
    }
    const auto at = std::find_if(stops.begin(), stops.end(), holds);
    if (at == stops.end())
        return QWidget::focusNextPrevChild(next);
    const std::ptrdiff_t step = next ? 1 : -1;
    const std::ptrdiff_t to = (at - stops.begin()) + step;
    if (to >= 0 && to < static_cast<std::ptrdiff_t>(stops.size())) {
        stops[static_cast<std::size_t>(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Past either end: the page strip, the window's one tab bar.
    if (auto* strip = window()->findChild<QTabBar*>()) {
        strip->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void Page::finishLayout()
{
    std::stable_sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = nullptr;
    for (const auto& [index, widget] : order_) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void Page::wireClick(QAbstractButton* button, std::function<void()> handler)
{
    connect(button, &QAbstractButton::clicked, this,
            [this, handler = std::move(handler)] { host_.runHandler(handler); });
}

} // namespace Vantrim
