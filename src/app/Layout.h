#pragma once
// Absolute placement with anchors: each control keeps its designed distance
// from the edges it is anchored to when its container is resized; anchored to
// two opposite edges it stretches, anchored to neither it keeps its offset
// from the container's centre.

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace Vantrim {

enum Anchor {
    AnchorTop = 1,
    AnchorBottom = 2,
    AnchorLeft = 4,
    AnchorRight = 8,
    AnchorTopLeft = AnchorTop | AnchorLeft,
    AnchorTopRight = AnchorTop | AnchorRight,
    AnchorTopLeftRight = AnchorTop | AnchorLeft | AnchorRight,
    AnchorTopBottom = AnchorTop | AnchorBottom,
    AnchorAll = AnchorTop | AnchorBottom | AnchorLeft | AnchorRight,
};

// The place of a control designed at `design` inside a container designed
// at `designSize` and now of size `now`.
QRect anchoredGeometry(const QRect& design, int anchors, const QSize& designSize, const QSize& now);

class AnchorLayout : public QObject {
public:
    AnchorLayout(QWidget* container, QSize designSize);

    void add(QWidget* control, QRect design, int anchors);
    // Docked controls span the container's width at its top or bottom edge.
    void dockTop(QWidget* control, int height);
    void dockBottom(QWidget* control, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* control;
        QRect design;
        int anchors;
    };
    void place(const Item& item) const;

    QWidget* container_;
    QSize designSize_;
    std::vector<Item> items_;
};

} // namespace Vantrim
