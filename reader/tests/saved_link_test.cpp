/*
 * Checks which links count as a request to save, and which web address comes out of them. Each
 * table row pairs a link with the expected address, or with nullptr where the answer must be
 * empty. Scheme, host and parameter name have to match exactly, case included, and the address
 * itself must begin with a lower-case http or https scheme.
 */
#include "reader/saved_link.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(SavedLink, AnswersTheWebAddressOfAWellFormedSaveLinkOnly)
{
    const struct {
        const char* link;
        const char* address; // nullptr: none
    } cases[] = {
        {"quillmar://save?u=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2", "https://example.com/a?b=1&c=2"},
        {"quillmar://save?u=http://example.com/x", "http://example.com/x"},
        {"quillmar://save/?x=1&u=https%3A%2F%2Fexample.com", "https://example.com"},
        {"quillmar://save?u=https%3A%2F%2Fa.com&u=https%3A%2F%2Fb.com", "https://a.com"}, // the first "u"
        {"quillmar://save?u=https%3A%2F%2Fexample.com%2Fa+b", "https://example.com/a+b"}, // "+" stays
        {"quillmar://save?u=ftp%3A%2F%2Fexample.com", nullptr},
        {"quillmar://save?u=HTTPS%3A%2F%2Fexample.com", nullptr}, // scheme as written
        {"quillmar://save?u=example.com", nullptr},                // no scheme
        {"quillmar://save?u=", nullptr},
        {"quillmar://save?u", nullptr},
        {"quillmar://save?U=https%3A%2F%2Fexample.com", nullptr},
        {"quillmar://save", nullptr},
        {"quillmar://open?u=https%3A%2F%2Fexample.com", nullptr},
        {"quillmar://saved?u=https%3A%2F%2Fexample.com", nullptr},
        {"QUILLMAR://save?u=https%3A%2F%2Fexample.com", nullptr}, // QUrl would lower-case these
        {"quillmar://SAVE?u=https%3A%2F%2Fexample.com", nullptr},
        {"https://save?u=https%3A%2F%2Fexample.com", nullptr},
        {"quillmar:save?u=https%3A%2F%2Fexample.com", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> got = savedLinkURL(QString::fromUtf8(c.link));
        if (!c.address) {
            // The streamed text is evaluated only when the check fails, and then the optional
            // holds a value, so dereferencing it here is sound.
            EXPECT_FALSE(got) << c.link << " gave " << got->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(got) << c.link;
        // Compared in encoded form, which shows the escapes were undone once: "%3Fb%3D1%26c%3D2"
        // became "?b=1&c=2".
        EXPECT_EQ(got->toString(QUrl::FullyEncoded).toStdString(), c.address) << c.link;
    }
}
