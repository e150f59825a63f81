#pragma once
// A two-position switch: a check box whose two positions stand for two integer
// values. It shows both positions' names, the off position left of the box and
// the on position right of it, the current one in bold, so that it says what
// ticking selects; its text names the current position.

#include <QCheckBox>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

class BinarySwitch : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(int offValue READ offValue WRITE setOffValue)
    Q_PROPERTY(int onValue READ onValue WRITE setOnValue)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(int value READ value WRITE setValue STORED false)
  public:
    explicit BinarySwitch(QWidget *parent = nullptr);

    int offValue() const { return valueOff; }
    void setOffValue(int value) { valueOff = value; }
    int onValue() const { return valueOn; }
    void setOnValue(int value) { valueOn = value; }
    QString offText() const { return textOff; }
    void setOffText(const QString &text);
    QString onText() const { return textOn; }
    void setOnText(const QString &text);

    // onValue when switched on, offValue otherwise.
    int value() const { return isChecked() ? valueOn : valueOff; }
    // Switched on exactly when value equals onValue.
    void setValue(int value) { setChecked(value == valueOn); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    // Either name belongs to the switch: a click on it flips the switch.
    bool hitButton(const QPoint &pos) const override;

  private:
    struct Parts {
        QRect off;
        QRect box;
        QRect on;
    };
    Parts parts() const;
    int nameWidth(const QString &name) const;
    void paintName(QPainter &painter, const QRect &place, const QString &name, bool current) const;
    void showPositionText();

    int valueOff = 0;
    int valueOn = 1;
    QString textOff;
    QString textOn;
};
