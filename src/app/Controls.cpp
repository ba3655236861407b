#include "Controls.h"

#include "Layout.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace Vantrim {

TabControl::TabControl(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), pages_(new QStackedWidget(this))
{
    bar_->setObjectName(QStringLiteral("tabMainHeaders"));
    pages_->setObjectName(QStringLiteral("tabMainPages"));
    // Flat buttons: no tab-shaped frame, no base line under the strip.
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid palette(mid); padding: 3px 5px; margin: 2px 1px;"
        " background: palette(button); color: palette(button-text); }"
        "QTabBar::tab:selected { background: palette(light); border-color: palette(shadow); }"));

    resize(designSize);
    auto* layout = new AnchorLayout(this, designSize);
    // The control reaches 8 pixels past the window's sides; the strip starts
    // inside the visible part.
    layout->add(bar_, QRect(8, 0, designSize.width() - 16, pageArea.top()), AnchorTopLeftRight);
    layout->add(pages_, pageArea, AnchorAll);

    connect(bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(bar_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            emit headerClicked();
    });
}

void TabControl::addPage(QWidget* page, const QString& header)
{
    page->resize(pageArea.size());
    pages_->addWidget(page);
    bar_->addTab(header);
}

int TabControl::count() const
{
    return bar_->count();
}

int TabControl::currentIndex() const
{
    return bar_->currentIndex();
}

void TabControl::setCurrentIndex(int index)
{
    bar_->setCurrentIndex(index);
}

QWidget* TabControl::page(int index) const
{
    return pages_->widget(index);
}

QWidget* TabControl::currentPage() const
{
    return pages_->currentWidget();
}

DataGrid::DataGrid(const QString& captionText, QWidget* parent)
    : QFrame(parent), caption_(new QLabel(captionText, this)), view_(new QTableView(this))
{
    caption_->setObjectName(QStringLiteral("tblFavsCaption"));
    view_->setObjectName(QStringLiteral("tblFavsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(view_, 1);
    setFocusProxy(view_);
}

void DataGrid::setModel(QAbstractItemModel* model)
{
    view_->setModel(model);
}

} // namespace Vantrim
