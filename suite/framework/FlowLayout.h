#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right in rows and starts a new row when the next item would pass
// the right edge, like words in a paragraph; its height depends on its width. A negative
// spacing asks the parent widget's style (or the parent layout).
class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    // Replaces both spacings (negative: ask the environment).
    void SetSpacings(int hSpacing, int vSpacing);
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QLayoutItem* takeAt(int index) override;
    // The size with every item in one row (margins included): the width at which nothing wraps.
    QSize SingleRowSize() const;

private:
    int DoLayout(const QRect& rect, bool testOnly) const;
    int SmartSpacing(QStyle::PixelMetric metric) const;
    int ItemSpacing(QLayoutItem* item, int spacing, Qt::Orientation orientation) const;

    QList<QLayoutItem*> m_items;  // in insertion order; owned
    int m_hSpace;                 // spacing within a row; negative: ask the environment
    int m_vSpace;                 // spacing between rows; negative: ask the environment
};
