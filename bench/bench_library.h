#pragma once

// The 10,000-article library the list and window benchmarks share.

#include "store/article.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace quillmar {

// 10,000 articles with bodies of 5 to 20 KB of made-up words, a few hundred
// publications, some started, followed, starred, archived and tagged.
struct BenchLibrary {
    QList<Article> articles;
    QStringList publicationOrder;
    QString typed; // a word that occurs in a few hundred articles

    static const BenchLibrary& shared()
    {
        static const BenchLibrary library = make();
        return library;
    }

private:
    static BenchLibrary make()
    {
        QRandomGenerator random(2026);
        // Made-up words spelled with the letters of English at their usual
        // frequencies, so pairs and triples of letters recur as in real text.
        const QString letters = QStringLiteral(
            "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllllcccuuummwwffggyyppbbvkjxqz");
        QStringList vocabulary;
        for (int i = 0; i < 30000; ++i) {
            QString word;
            const int length = 2 + random.bounded(9);
            for (int c = 0; c < length; ++c)
                word += letters.at(random.bounded(int(letters.size())));
            vocabulary.append(word);
        }
        // Common words are much more common than rare ones.
        auto pick = [&]() -> const QString& {
            const double r = random.generateDouble();
            return vocabulary.at(int(r * r * r * vocabulary.size()));
        };
        auto sentence = [&](int words) {
            QString text;
            for (int w = 0; w < words; ++w) {
                QString word = pick();
                if (w == 0)
                    word[0] = word[0].toUpper();
                text += word;
                text += w + 1 == words ? u'.' : u' ';
            }
            return text;
        };

        BenchLibrary library;
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            Article a;
            a.id = QStringLiteral("2026-article-%1").arg(i);
            a.title = sentence(6);
            const int publication = random.bounded(300);
            a.url = QUrl(QStringLiteral("https://www.pub%1.example/a/%2").arg(publication).arg(i));
            a.site = QStringLiteral("Publication %1").arg(publication);
            a.byline = sentence(2);
            a.excerpt = sentence(25);
            const int bodySize = 5000 + random.bounded(15000);
            QString body;
            body.reserve(bodySize + 200);
            while (body.size() < bodySize) {
                body += sentence(12 + random.bounded(10));
                body += random.bounded(8) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
            }
            a.body = body;
            a.wordCount = int(body.size() / 6);
            a.savedAt = now.addSecs(-600 * i);
            if (random.bounded(10) == 0)
                a.archivedAt = now.addSecs(-300 * random.bounded(100000));
            if (random.bounded(20) == 0)
                a.starred = true;
            if (random.bounded(5) == 0)
                a.via = QStringLiteral("follow");
            if (random.bounded(25) == 0)
                a.progress = 0.1 + random.generateDouble() * 0.8;
            if (random.bounded(4) == 0)
                a.tags = {QStringLiteral("tag%1").arg(random.bounded(40))};
            library.articles.append(a);
        }
        for (int p = 0; p < 300; p += 7)
            library.publicationOrder.append(QStringLiteral("publication %1").arg(p));
        // A word of middling frequency, typed one character at a time.
        for (int rank = 3000; library.typed.size() < 9; ++rank)
            library.typed = vocabulary.at(rank);
        return library;
    }
};

} // namespace quillmar
