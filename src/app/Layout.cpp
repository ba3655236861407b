#include "Layout.h"

#include <QEvent>
#include <QWidget>

namespace Vantrim {

namespace {

// One axis: start and length of a control along it.
std::pair<int, int> anchoredSpan(int start, int length, bool nearEdge, bool farEdge, int growth)
{
    if (nearEdge && farEdge)
        return {start, length + growth};
    if (farEdge)
        return {start + growth, length};
    if (nearEdge)
        return {start, length};
    return {start + growth / 2, length};
}

} // namespace

QRect anchoredGeometry(const QRect& design, int anchors, const QSize& designSize, const QSize& now)
{
    const auto [x, width] = anchoredSpan(design.x(), design.width(), anchors & AnchorLeft,
                                         anchors & AnchorRight, now.width() - designSize.width());
    const auto [y, height] = anchoredSpan(design.y(), design.height(), anchors & AnchorTop,
                                          anchors & AnchorBottom, now.height() - designSize.height());
    return {x, y, width, height};
}

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container), container_(container), designSize_(designSize)
{
    container->installEventFilter(this);
}

void AnchorLayout::add(QWidget* control, QRect design, int anchors)
{
    items_.push_back({control, design, anchors});
    place(items_.back());
}

void AnchorLayout::dockTop(QWidget* control, int height)
{
    add(control, QRect(0, 0, designSize_.width(), height), AnchorTopLeftRight);
}

void AnchorLayout::dockBottom(QWidget* control, int height)
{
    add(control, QRect(0, designSize_.height() - height, designSize_.width(), height),
        AnchorBottom | AnchorLeft | AnchorRight);
}

void AnchorLayout::place(const Item& item) const
{
    item.control->setGeometry(anchoredGeometry(item.design, item.anchors, designSize_, container_->size()));
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == container_ && event->type() == QEvent::Resize) {
        for (const Item& item : items_)
            place(item);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Vantrim
