#pragma once

// The search and add-link rows at the top of the list: a box with a symbol
// and a one-line field, bound both ways to the window's fields through the
// window's behaviour (ContentView). The list places them over their rows.

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quillmar {

class ContentView;
class WindowState;

// The box both rows share: card fill, a border whose colour and width the
// row decides, a leading symbol and the field.
class FieldBox final : public QWidget {
    Q_OBJECT
public:
    FieldBox(const QString& symbol, const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    void setBorder(const QColor& color, qreal width);
    void setSymbolColor(const QColor& color);
    QToolButton* addClearButton();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QLabel* m_icon = nullptr;
    QLineEdit* m_field = nullptr;
    QColor m_border;
    qreal m_borderWidth = 1;
};

class SearchRow final : public QWidget {
    Q_OBJECT
public:
    SearchRow(WindowState& state, ContentView& content, QWidget* parent = nullptr);
    // Reads the window's fields again.
    void refresh();
    QLineEdit* field() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowState& m_state;
    ContentView& m_content;
    FieldBox* m_box = nullptr;
    QToolButton* m_clear = nullptr;
};

class AddLinkRow final : public QWidget {
    Q_OBJECT
public:
    AddLinkRow(WindowState& state, ContentView& content, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* field() const;
    // The row's height at its width: the box, and the error line while shown.
    int rowHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowState& m_state;
    ContentView& m_content;
    // Selects text the window put in (a copied link) once the field has the
    // keys, so that typing or pasting replaces it.
    void selectFilledText();

    FieldBox* m_box = nullptr;
    QLabel* m_error = nullptr;
    bool m_selectFilled = false;
};

} // namespace quillmar
