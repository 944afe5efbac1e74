// Speech text for a whole article, block by block, as the voices ask for it.
#include "listening/speech_pieces.h"
#include "listening/speech_pronunciations.h"
#include "listening/speech_text.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// A 10,000-word news article in the reader's blocks: headings, paragraphs of
// four to six sentences and list items, with numbers, dates, money, units,
// abbreviations and acronyms in about a third of its sentences.
QStringList articleBlocks()
{
    const QStringList plain = {
        QStringLiteral("The town had waited a long time for news of the plan, and when it came it was not what anyone expected."),
        QStringLiteral("Residents gathered in the square to hear the council explain what the changes would mean for them."),
        QStringLiteral("Some welcomed the decision, while others said they had not been asked what they thought about it."),
        QStringLiteral("Critics argued that the process had been rushed and that the figures did not add up."),
        QStringLiteral("It is a story that has played out in many places over the past decade, with mixed results."),
        QStringLiteral("Officials insisted that the work would begin on schedule and finish within the budget agreed."),
        QStringLiteral("For now, the shops along the high street remain open, and most people carry on as before."),
        QStringLiteral("The debate is likely to continue for some months, as both sides prepare their arguments."),
    };
    const QStringList figures = {
        QStringLiteral("On 3/4/2024 the company reported revenue of £3.5bn, up 12% YoY, according to Dr. Smith."),
        QStringLiteral("Shares rose 5.2% to $45.99 in early trading on Mon 5 Feb, the biggest gain since 2019-11-04."),
        QStringLiteral("The Q3 results, published at 7.30am, showed a 25bps rise in margins and costs of €120m."),
        QStringLiteral("Analysts at HSBC expect GDP growth of 2-3% in FY24, e.g. from exports worth $1.2tn."),
        QStringLiteral("The site covers 50km² and employs 1,200 people, roughly 1/3 of the town's workforce."),
        QStringLiteral("Prices in the 1990-2000 period rose by ~40%, while wages grew 2x over the same years."),
        QStringLiteral("Mrs Jones, the CEO of Acme Inc., said the £5-10m plan would be reviewed by Prof. Lee."),
        QStringLiteral("Trains now run at 200 km/h between 6am and 11 pm, seven days a week, 24/7 in summer."),
        QStringLiteral("The NHS spent £2.4bn on agency staff in H1 2023, the BBC reported on 12 Jan. The figure rose."),
        QStringLiteral("Temperatures reached 38°C on Sat 15 Jul, and 1 in 5 homes lost power for 3 hrs."),
    };
    QStringList blocks;
    int words = 0;
    int sentence = 0;
    int block = 0;
    while (words < 10000) {
        QString text;
        if (block % 9 == 0) {
            text = QStringLiteral("PART %1: WHAT THE COUNCIL DECIDED ABOUT THE PLAN").arg(block / 9 + 1);
        } else if (block % 9 == 5) {
            text = figures[sentence % figures.size()];
            ++sentence;
        } else {
            const int length = 4 + block % 3;
            for (int i = 0; i < length; ++i, ++sentence) {
                if (!text.isEmpty())
                    text += QLatin1Char(' ');
                text += sentence % 3 == 0 ? figures[(sentence / 3) % figures.size()] : plain[sentence % plain.size()];
            }
        }
        words += int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        blocks << text;
        ++block;
    }
    return blocks;
}

void BM_SpeechText(benchmark::State& state)
{
    const QStringList blocks = articleBlocks();
    const quillmar::SpeechInputs inputs{false, &quillmar::PronunciationRules::bundled()};
    for (const QString& block : blocks) // tables and matchers are made once per process and thread
        benchmark::DoNotOptimize(quillmar::normalizeForSpeech(block, inputs));
    for (auto _ : state) {
        for (const QString& block : blocks)
            benchmark::DoNotOptimize(quillmar::normalizeForSpeech(block, inputs));
    }
    state.counters["blocks"] = double(blocks.size());
}
BENCHMARK(BM_SpeechText)->Unit(benchmark::kMillisecond);

void BM_SpeechSentences(benchmark::State& state)
{
    const quillmar::SpeechInputs inputs{false, &quillmar::PronunciationRules::bundled()};
    QStringList spoken;
    for (const QString& block : articleBlocks())
        spoken << quillmar::normalizeForSpeech(block, inputs);
    for (auto _ : state) {
        for (const QString& block : spoken)
            benchmark::DoNotOptimize(quillmar::speechSentences(block));
    }
}
BENCHMARK(BM_SpeechSentences)->Unit(benchmark::kMillisecond);

// A pasted run-on block of 360 KB: one sentence that only commas break,
// the same with every clause capitalised (a title-like run of clause
// breaks), and a run of sentences too short to stand alone. Each is cut into
// sentences and into clauses, as the neural voice does for a paragraph and
// for a title.
QString runOnBlock(int shape)
{
    constexpr qsizetype size = 360 * 1000;
    const QString unit = shape == 0 ? QStringLiteral("word, ") : shape == 1 ? QStringLiteral("Word, ") : QStringLiteral("No. ");
    return unit.repeated(size / unit.size()) + QLatin1Char('.');
}

void BM_SpeechSentencesRunOn(benchmark::State& state)
{
    const QString block = runOnBlock(int(state.range(0)));
    qsizetype pieces = 0;
    for (auto _ : state) {
        const QStringList sentences = quillmar::speechSentences(block);
        const QStringList clauses = quillmar::speechClauses(block);
        pieces = sentences.size() + clauses.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = double(pieces);
    state.counters["chars"] = double(block.size());
}
BENCHMARK(BM_SpeechSentencesRunOn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
