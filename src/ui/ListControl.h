#pragma once
// A report-style list: a header of column titles over rows of texts, single full-row
// selection, grid lines in the button-face colour. Every event it raises (change, click,
// right click, double click, right double click, drag start) reaches the dispatch as a control
// event of its number through ControlEvents; the kind is not passed on. UI thread only.

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTreeWidget>

namespace ui {

class ListControl : public QTreeWidget {
    Q_OBJECT
  public:
    // Created with its first column.
    ListControl(QWidget* parent, int number, QRect rect, const QString& firstColumnTitle,
                int firstColumnWidth);
    ~ListControl() override;

    void addColumn(const QString& title, int width);
    // Splits text at line feeds: the first piece fills the first column, the next the second.
    // Appended after the rows added before.
    void addRow(const QString& text);
    // First-column text of the selected row; empty when no row is selected.
    QString text() const;
    int selectedRow() const;
    int number() const { return number_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void onSelectionChanged();
    // Selects the row under pos, or clears the selection when there is none; raises the
    // change this causes. Returns false when the list was destroyed meanwhile.
    bool selectAt(QPoint pos);
    // Returns false when the list was destroyed by the dispatched operation.
    bool raiseEvent();
    void paintGrid();

    int number_;
    QStringList titles_;
    int reportedRow_ = -1;
    // Whether the empty selection has been reported since a row was last selected.
    bool emptyReported_ = false;
    // The button of the press whose release may raise a click; Qt::NoButton when none.
    Qt::MouseButton pendingClick_ = Qt::NoButton;
    QPoint pressPos_;
    bool dragCandidate_ = false;
};

} // namespace ui
