// The entry page as served carries exactly the declared content policy, first in its head.

#include "app_context.h"

#include <gtest/gtest.h>

using namespace inkora;

TEST(EntryPage, CarriesExactlyTheDeclaredPolicyFirstInItsHead)
{
    const QString policy = contentSecurityPolicy();
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy.toUtf8() + "\" />";
    struct Case {
        const char *name;
        QByteArray html;
    };
    const Case cases[] = {
        {"an older policy", "<html><head>\n<meta charset=\"utf-8\" />\n<meta\n  http-equiv=\"Content-Security-Policy\"\n  content=\"default-src *\"\n/>\n<title>T</title></head><body></body></html>"},
        {"two policies, spelled differently", "<HTML><HEAD lang=x><META HTTP-EQUIV='content-security-policy' CONTENT=\"script-src *\"><meta http-equiv=Content-Security-Policy content=\"img-src *\"></HEAD></HTML>"},
        {"none", "<html><head><title>T</title></head></html>"},
    };
    for (const Case &c : cases) {
        const QByteArray served = withContentPolicy(c.html, policy);
        // The count is case-sensitive, so both spellings used by the inputs are added up. A
        // leftover old tag in either spelling would lift the sum above 1.
        EXPECT_EQ(served.count("Content-Security-Policy") + served.count("content-security-policy"), 1) << c.name;
        EXPECT_TRUE(served.contains(meta)) << c.name;
        const qsizetype head = served.toLower().indexOf("<head");
        // With "<html><head>" the tag ends at index 11, so the policy must start at 11 + 6 = 17.
        // Searching the lower-cased copy finds "<HEAD lang=x>" too, and its offsets fit the
        // original.
        EXPECT_EQ(served.indexOf("<meta"), served.indexOf('>', head) + 6) << c.name; // right after "<head…>\n    "
        // The old policies all end in "src *", so one search shows whether any of their text
        // survived.
        EXPECT_FALSE(served.contains("src *")) << c.name;
    }
    // A page without a head has nowhere to carry the policy and yields nothing at all.
    EXPECT_TRUE(withContentPolicy("<html><body>no head</body></html>", policy).isEmpty());
}
