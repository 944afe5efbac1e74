#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quillmar {

// The "reader" object the page sees through the web channel: one method
// taking one message as JSON text. Nothing else of the program is exposed.
class ReaderMessagePort final : public QObject {
    Q_OBJECT
public:
    explicit ReaderMessagePort(std::function<void(const QString&)> receive, QObject* parent = nullptr)
        : QObject(parent), m_receive(std::move(receive))
    {
    }

public slots:
    void post(const QString& message)
    {
        if (m_receive)
            m_receive(message);
    }

private:
    std::function<void(const QString&)> m_receive;
};

} // namespace quillmar
