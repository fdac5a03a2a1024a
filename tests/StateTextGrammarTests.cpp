/*
 * Checks hasPlainStateXmlShape, which decides whether a text has the narrow XML form of a saved
 * state. The table pairs short texts with the expected verdict, further tests probe the limits on
 * nesting and names, and the last one feeds in what HarmoraProcessor itself writes. The accepted
 * form is much narrower than XML: comments, CDATA and text between elements are legal there but
 * refused here.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/StateTextGrammar.h"
#include "tests/support/WrittenFiles.h"

#include <string>

namespace
{
// Passes the length explicitly, so the check gets its end from the size and not from a terminating
// zero.
bool accepts (const std::string& text)
{
    return hasPlainStateXmlShape (text.data(), (int) text.size());
}

struct ShapeCase
{
    const char* what;
    const char* text;
    bool accepted;
};

// Several refusals sit right beside an accepted form, to pin the exact edge. The reference
// &#x10FFFF; is the last code point of Unicode and passes, while &#x110000; is one beyond it and
// fails; zero and surrogates are refused although they lie below that limit.
const ShapeCase shapeCases[] {
    { "elements and attributes",       R"(<Harmora><PARAM id="key" value="3.0"/></Harmora>)", true },
    { "declaration and blanks",        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Harmora>\n  <PARAM id=\"a\" value=\"1\" />\n</Harmora>\n", true },
    { "single quotes",                 "<Harmora><PARAM id='mix' value='0.5'/></Harmora>", true },
    { "named and numeric references",  R"(<Harmora n="&amp;&lt;&gt;&quot;&apos;&#233;&#x10FFFF;"/>)", true },
    { "raw UTF-8 in a value",          "<Harmora n=\"Padr\xc3\xa3o\"/>", true },
    { "text between elements",         "<Harmora>text<PARAM/></Harmora>", false },
    { "an ampersand between elements", "<Harmora>&amp;<PARAM/></Harmora>", false },
    { "a comment",                     "<Harmora><!-- c --></Harmora>", false },
    { "CDATA",                         "<Harmora><![CDATA[x]]></Harmora>", false },
    { "a document type",               "<!DOCTYPE h><Harmora/>", false },
    { "an instruction in an element",  "<Harmora><?pi x?>t</Harmora>", false },
    { "a second declaration",          "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><Harmora/>", false },
    { "an unterminated declaration",   "<?xml version=\"1.0\"", false },
    { "an unterminated reference",     R"(<Harmora n="&#xffff"/>)", false },
    { "a reference beyond Unicode",    R"(<Harmora n="&#x110000;"/>)", false },
    { "a reference to zero",           R"(<Harmora n="&#0;"/>)", false },
    { "a reference to a surrogate",    R"(<Harmora n="&#xD800;"/>)", false },
    { "a reference without digits",    R"(<Harmora n="&#x;"/>)", false },
    { "an unknown named reference",    R"(<Harmora n="&nbsp;"/>)", false },
    { "a bare ampersand",              R"(<Harmora n="a & b"/>)", false },
    { "a '<' in a value",              R"(<Harmora n="<"/>)", false },
    { "an unquoted value",             "<Harmora n=1/>", false },
    { "an unterminated value",         R"(<Harmora n="1/>)", false },
    { "attributes without a blank",    R"(<Harmora a="1"b="2"/>)", false },
    { "a mismatched end tag",          "<Harmora><PARAM></PARAMS></Harmora>", false },
    { "an unclosed element",           "<Harmora><PARAM/>", false },
    { "text after the root",           "<Harmora/>x", false },
    { "a second root",                 "<Harmora/><Harmora/>", false },
    { "a name that starts with a digit", "<1Harmora/>", false },
    { "a control character in a value", "<Harmora n=\"\x01\"/>", false },
    { "nothing",                       "", false },
};
}

TEST (StateTextShape, AcceptsWhatAStateHoldsAndRefusesAllOtherMarkup)
{
    for (const auto& shape : shapeCases)
    {
        SCOPED_TRACE (shape.what);
        EXPECT_EQ (accepts (shape.text), shape.accepted);
    }
}

TEST (StateTextShape, LimitsNestingAndNameLength)
{
    // Builds well-formed text, so depth alone can cause a refusal: nested (2) gives
    // <e><e></e></e>.
    const auto nested = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e>";
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    // The root counts as the first level, so eight levels pass and nine do not. The depth of
    // 100000 shows that extreme nesting is refused as well, without exhausting the stack.
    EXPECT_TRUE (accepts (nested (8)));
    EXPECT_FALSE (accepts (nested (9)));
    EXPECT_FALSE (accepts (nested (100000)));

    // A name may have up to 64 characters; 65 are refused.
    EXPECT_TRUE (accepts ("<" + std::string (64, 'n') + "/>"));
    EXPECT_FALSE (accepts ("<" + std::string (65, 'n') + "/>"));
}

// Whatever the processor writes must pass, or a saved project would not restore.
TEST (StateTextShape, AcceptsTheProcessorsOwnState)
{
    TemporaryHome home;
    HarmoraProcessor processor;
    // Moves one parameter to a given value, so the state does not rest on defaults alone.
    processor.parameters.getParameter ("humanize")->setValueNotifyingHost (0.3f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The text starts 8 bytes into the state block. The strnlen call below stops at the
    // terminating zero, or at the end of the block if there is none, and so never reads past it.
    const auto* text = static_cast<const char*> (state.getData()) + 8;
    EXPECT_TRUE (hasPlainStateXmlShape (text, (int) strnlen (text, state.getSize() - 8)));
}
