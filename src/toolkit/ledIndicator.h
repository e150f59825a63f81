#pragma once
// A round indicator lamp: on or off, in a colour of its own.

#include <QColor>
#include <QWidget>

class LedIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
  public:
    explicit LedIndicator(QWidget *parent = nullptr);

    bool isOn() const { return lit; }
    void setOn(bool on);
    QColor onColor() const { return colorOn; }
    void setOnColor(const QColor &color);

    QSize sizeHint() const override { return {18, 18}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool lit = false;
    QColor colorOn{Qt::green};
};
