#pragma once
// The two composite controls of the window: the tab control with its strip of
// flat page headers, and the favourites grid under its caption bar.

#include <QFrame>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QValidator;
class QStackedWidget;
class QTabBar;
class QTableView;
class QAbstractItemModel;
class QSortFilterProxyModel;

namespace Vantrim {

// Horizontal header role of a grid's model: the longest text that the
// column's editor takes.
inline constexpr int maxLengthRole = Qt::UserRole + 1;

class NewRowModel;

// A page that knows its own keyboard order: the control the strip's Tab
// enters it at, or Shift+Tab (`last`); null when none takes the focus now.
class TabStops {
public:
    virtual QWidget* tabStop(bool last) const = 0;

protected:
    ~TabStops() = default;
};

class TabControl : public QWidget {
    Q_OBJECT

public:
    // Designed size of the control and the place of its page area in it.
    static constexpr QSize designSize{578, 515};
    static constexpr QRect pageArea{4, 27, 570, 484};

    explicit TabControl(QWidget* parent = nullptr);

    void addPage(QWidget* page, const QString& header);
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget* page(int index) const;
    QWidget* currentPage() const;
    QTabBar* tabBar() const { return bar_; }

signals:
    // The user went to a page: a mouse click on a page header (the current
    // one included), a page change from the keyboard (Ctrl+Tab, Ctrl+PageDown
    // and their reverse anywhere in the control, the arrow keys on the
    // focused strip) or through a page tab's press action of assistive
    // technology. Raised once per such action; setCurrentIndex, the program's
    // own change, does not raise it.
    void pageChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves `step` pages on, wrapping around at either end.
    void stepPage(int step);
    // The current page's first control in its keyboard order, or its last;
    // null when none takes the focus.
    QWidget* pageEnd(bool last) const;

    QTabBar* bar_;
    QStackedWidget* pages_;
    bool ownChange_ = false; // the program, not the user, is changing the page
    int clicked_ = -1;       // the header a mouse press has just reported
};

// An editable grid over a table model, under a caption bar. Cells edit in
// place; a trailing empty row takes a new row of the table, committed whole
// when the user leaves it, presses Return in it or moves the focus out of
// the grid; the Delete key and the context menu's "Delete" remove the
// selected rows; a click on a column header sorts what the grid shows, never
// the table itself.
class DataGrid : public QFrame {
    Q_OBJECT

public:
    DataGrid(const QString& captionText, QWidget* parent = nullptr);

    QLabel* caption() const { return caption_; }
    QTableView* view() const { return view_; }
    // The table shown; it must support insertRows and removeRows.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    // Makes the validator of a cell editor of `column`, owned by `editor`;
    // null for none.
    using ValidatorMaker = std::function<QValidator*(int column, QLineEdit* editor)>;
    void setEditorValidator(ValidatorMaker make);
    // Removes the table rows selected in the grid.
    void deleteSelectedRows();
    // Appends the text typed into the new row to the table as one row; false
    // when nothing was typed there.
    bool commitNewRow();
    // Forgets the text typed into the new row; false when nothing was.
    bool discardNewRow();

private:
    QLabel* caption_;
    QTableView* view_;
    QAbstractItemModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    NewRowModel* withNewRow_ = nullptr;
};

} // namespace Vantrim
