#pragma once

// True when the text is XML of the plain shape that a saved state has: an optional
// declaration, then one element tree whose elements hold attributes and child elements
// only (no text, comments, CDATA or other markup), ASCII names, attribute values that
// use only the five named entities and numeric references to characters within Unicode,
// and at most a few levels of nesting. The framework's XML parser can loop forever or
// read past the end of text that it was not written for; text of this shape is what its
// own writer makes, so anything else is refused before the parser sees it. The standalone
// program's settings file, which the framework writes in the same way, is checked for it too.
// The text must be valid UTF-8 and hold no zero byte; that is checked beforehand.
bool hasPlainStateXmlShape (const char* text, int length);
