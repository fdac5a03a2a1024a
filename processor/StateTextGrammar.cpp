/*
 * Walks the text once from front to back and answers only yes or no; nothing is decoded or copied.
 * The one public function puts a reader over the caller's buffer, and readsWhole takes it through
 * the optional declaration, the root element and the check that nothing follows. The rule
 * functions share one read position and move it past what they match. A false from declaration,
 * element, attribute or reference ends the whole check, so the position is not restored after a
 * failure.
 */
#include "processor/StateTextGrammar.h"

namespace
{
// The root is level 1, so eight nested elements pass and a ninth is refused. This also bounds the
// recursion of element(), and with it the stack.
constexpr int deepestNesting = 8;
constexpr int longestName = 64;
constexpr long largestCodePoint = 0x10ffff;

bool isBlank (char c)            { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter (char c)           { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c)            { return c >= '0' && c <= '9'; }
bool isNameStart (char c)        { return isLetter (c) || c == '_'; }
// Bytes from 0x80 up match none of these ranges, so a name with an accented letter is refused.
bool isNamePart (char c)         { return isNameStart (c) || isDigit (c) || c == '-' || c == '.' || c == ':'; }

int hexDigitValue (char c)
{
    if (isDigit (c))           return c - '0';
    if (c >= 'a' && c <= 'f')  return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')  return c - 'A' + 10;
    return -1;
}

// A recursive-descent reader of the plain shape; every step checks the end of the text
// before it looks at a character.
class PlainStateXmlReader
{
public:
    PlainStateXmlReader (const char* textToRead, int lengthOfText) : text (textToRead), length (lengthOfText) {}

    bool readsWhole()
    {
        skipBlanks();
        if (startsWith ("<?") && ! declaration())
            return false;

        skipBlanks();
        if (! element (1))
            return false;

        skipBlanks();
        // A second root or a trailing comment leaves the position short of the length.
        return position == length;
    }

private:
    bool atEnd() const                 { return position >= length; }
    // Past the end this gives a zero byte, which matches no literal, blank or name character, so
    // callers can look ahead without a check of their own.
    char peek (int ahead = 0) const    { return position + ahead < length ? text[position + ahead] : '\0'; }

    bool startsWith (const char* literal) const
    {
        for (int i = 0; literal[i] != '\0'; ++i)
            if (peek (i) != literal[i])
                return false;
        return true;
    }

    // All or nothing: the position moves only on a full match, so element() can try "/>" and then
    // ">" from the same place.
    bool take (const char* literal)
    {
        if (! startsWith (literal))
            return false;
        while (*literal++ != '\0')
            ++position;
        return true;
    }

    void skipBlanks()
    {
        while (! atEnd() && isBlank (text[position]))
            ++position;
    }

    // <?xml version="1.0" encoding="UTF-8"?>: only printable text up to "?>".
    bool declaration()
    {
        // The blank is required so that a longer name such as "<?xml-stylesheet" does not pass as
        // the declaration.
        if (! take ("<?xml") || ! isBlank (peek()))
            return false;

        for (; ! atEnd(); ++position)
        {
            const auto c = text[position];
            if (c == '?')
                return take ("?>");
            if (c == '<' || c == '>' || c == '&' || ((unsigned char) c < 0x20 && ! isBlank (c)))
                return false;
        }
        return false;
    }

    // Hands back a place in the text, not a copy, which sameName later compares with the closing
    // tag.
    bool name (int& start, int& size)
    {
        start = position;
        if (! isNameStart (peek()))
            return false;
        while (! atEnd() && isNamePart (text[position]))
            ++position;
        size = position - start;
        return size <= longestName;
    }

    bool sameName (int start, int size, int otherStart, int otherSize) const
    {
        if (size != otherSize)
            return false;
        for (int i = 0; i < size; ++i)
            if (text[start + i] != text[otherStart + i])
                return false;
        return true;
    }

    // Siblings are taken by the loop and only children by recursion, so a long row of elements
    // adds no depth.
    bool element (int depth)
    {
        if (depth > deepestNesting || ! take ("<"))
            return false;

        int nameStart = 0, nameSize = 0;
        if (! name (nameStart, nameSize))
            return false;

        for (;;)
        {
            // Must be read before the blanks are skipped: a="1"b="2" is refused, while a="1"/>
            // needs no blank.
            const bool blankBefore = isBlank (peek());
            skipBlanks();

            if (take ("/>"))
                return true;
            if (take (">"))
                break;
            if (! blankBefore || ! attribute())
                return false;
        }

        for (;;)
        {
            skipBlanks();
            if (take ("</"))
            {
                int endStart = 0, endSize = 0;
                if (! name (endStart, endSize) || ! sameName (nameStart, nameSize, endStart, endSize))
                    return false;
                skipBlanks();
                return take (">");
            }
            // The name start after '<' turns away "<!--" and "<?"; an element left unclosed at the
            // end of the text fails here too.
            if (peek() != '<' || ! isNameStart (peek (1)) || ! element (depth + 1))
                return false;
        }
    }

    bool attribute()
    {
        int nameStart = 0, nameSize = 0;
        if (! name (nameStart, nameSize))
            return false;

        skipBlanks();
        if (! take ("="))
            return false;
        skipBlanks();

        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;

        while (! atEnd())
        {
            const auto c = text[position];
            if (c == quote)
            {
                ++position;
                return true;
            }
            // Without the cast, a UTF-8 byte would be negative where char is signed and would
            // count as a control character.
            if (c == '<' || ((unsigned char) c < 0x20 && ! isBlank (c)))
                return false;
            if (c == '&')
            {
                if (! reference())
                    return false;
                // reference() already stands past the ';', so another step would jump over a
                // character, perhaps the closing quote.
                continue;
            }
            ++position;
        }
        return false;
    }

    bool reference()
    {
        static const char* const namedReferences[] { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" };
        for (auto* named : namedReferences)
            if (take (named))
                return true;

        if (! take ("&#"))
            return false;

        const bool hex = take ("x");
        long codePoint = 0;
        int digits = 0;
        for (; ! atEnd() && text[position] != ';'; ++position, ++digits)
        {
            const int digit = hex ? hexDigitValue (text[position]) : (isDigit (text[position]) ? text[position] - '0' : -1);
            if (digit < 0)
                return false;
            codePoint = codePoint * (hex ? 16 : 10) + digit;
            // Checked at each digit, so the value stays small however many digits follow: at most
            // 0x10ffff * 16 + 15 = 17825791, which fits a 32-bit long.
            if (codePoint > largestCodePoint)
                return false;
        }

        const bool isSurrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        // "&#x41;" gives 4 * 16 + 1 = 65 and passes; "&#;" has no digits and "&#0;" would be a
        // zero byte, so both fail.
        return digits > 0 && codePoint > 0 && ! isSurrogate && take (";");
    }

    const char* text;
    int length;
    int position = 0;
};
}

bool hasPlainStateXmlShape (const char* text, int length)
{
    return text != nullptr && length > 0 && PlainStateXmlReader (text, length).readsWhole();
}
