/*
 * Tests the message codec, which turns JSON text into MessagePack bytes for sending and turns
 * received MessagePack bytes back into JSON text. The encoding tests check that face texts under
 * character.faces become binary values, that keys are written in order, and that anything other
 * than strict JSON is refused. The decoding tests check that binary faces and asset data become
 * text again, that input other than one map is refused, and that nesting depth is limited. Small
 * helpers feed the codec either raw bytes or a json value, and reduce any exception to a short
 * name so that each case compares plain strings.
 */
#include "net/message_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vobu {
namespace {

using json = nlohmann::json;

std::string decodeBytes(const std::vector<uint8_t>& bytes) { return decodeMessage(bytes.data(), bytes.size()); }

// Writing inputs as json values and serialising them with to_msgpack lets cases hold binary values
// directly, which JSON text cannot express.
std::string decodeValue(const json& value) { return decodeBytes(json::to_msgpack(value)); }

// Parsing the codec's output back into a json value lets tests check types and structure instead
// of exact bytes.
json encodedValue(const std::string& text) {
    const std::string bytes = encodeMessage(text);
    return json::from_msgpack(bytes.begin(), bytes.end());
}

// Maps the library's parse and type errors to fixed names and the codec's own runtime errors to
// their message, for example ERR_BAD_MESSAGE. It returns an empty string when nothing is thrown,
// and any other exception type passes through to the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const json::parse_error&) {
        return "parse_error";
    } catch (const json::type_error&) {
        return "type_error";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A face text converts only when it is one of the letters shown here followed by an even number of
// lower-case hex digits. For example, "pffdbaa" becomes the letter's byte 0x70 followed by FF DB
// AA, and "r" alone becomes the single byte 0x72.
TEST(CodecEncode, FaceTextsUnderCharacterBecomeBinary) {
    const json sent =
        encodedValue(R"({"character":{"faces":["pffdbaa","r","pFFDBAA","pffdba","xffdbaa","",7]},"type":"hello"})");
    const json& faces = sent["character"]["faces"];
    ASSERT_TRUE(faces[0].is_binary());
    EXPECT_EQ(std::vector<uint8_t>(faces[0].get_binary()), (std::vector<uint8_t>{0x70, 0xFF, 0xDB, 0xAA}));
    // No subtype means the face goes out as a plain MessagePack bin value, not an ext value.
    EXPECT_FALSE(faces[0].get_binary().has_subtype());
    ASSERT_TRUE(faces[1].is_binary());
    EXPECT_EQ(std::vector<uint8_t>(faces[1].get_binary()), (std::vector<uint8_t>{0x72}));
    // Upper-case digits, an odd digit count, another letter, empty, a number.
    EXPECT_EQ(faces[2], "pFFDBAA");
    EXPECT_EQ(faces[3], "pffdba");
    EXPECT_EQ(faces[4], "xffdbaa");
    EXPECT_EQ(faces[5], "");
    EXPECT_EQ(faces[6], 7);
}

// Only a faces array directly inside the top-level character object is converted. A faces key at
// the top level, under another key, or holding a string rather than an array is left as text.
TEST(CodecEncode, FacesElsewhereStayText) {
    const json sent = encodedValue(R"({"faces":["pffdbaa"],"other":{"faces":["pffdbaa"]},"character":{"x":1}})");
    EXPECT_EQ(sent["faces"][0], "pffdbaa");
    EXPECT_EQ(sent["other"]["faces"][0], "pffdbaa");
    const json notArray = encodedValue(R"({"character":{"faces":"pffdbaa"}})");
    EXPECT_EQ(notArray["character"]["faces"], "pffdbaa");
}

TEST(CodecEncode, KeysGoOutInAscendingOrderAsOneMap) {
    // The three keys go out sorted ("a", "b", "type") whatever order the text gives, because the
    // library's JSON objects keep their keys ordered.
    const std::string bytes = encodeMessage(R"({"type":"input","b":2,"a":1})");
    // fixmap of three entries, then "a" first.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x83);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xA1);
    EXPECT_EQ(bytes[2], 'a');
}

TEST(CodecEncode, RefusesTextThatIsNotJson) {
    // Covers empty input, an unclosed object, trailing text, a comment and single quotes. Each is
    // rejected by the strict parser before any encoding happens.
    for (const char* text : {"", "{", "{\"a\":1} x", "// comment\n{}", "{'a':1}"}) {
        EXPECT_EQ(errorOf([&] { encodeMessage(text); }), "parse_error") << text;
    }
}

TEST(CodecDecode, BinaryFacesBecomeFaceTexts) {
    json message = {{"type", "character"},
                    {"character",
                     {{"faces",
                       {json::binary({0x72, 0x00, 0x01, 0xFF, 0xDB, 0xAA}), json::binary({0x70}),
                        json::binary({0x41, 0x0A}), "pabc"}}}}};
    // Decoding reverses the face encoding: the first byte is kept as a character and the rest
    // become lower-case hex. So bytes 72 00 01 FF DB AA give "r0001ffdbaa", and the single byte 70
    // gives just "p".
    const json decoded = json::parse(decodeValue(message));
    EXPECT_EQ(decoded["character"]["faces"][0], "r0001ffdbaa");
    EXPECT_EQ(decoded["character"]["faces"][1], "p");
    // The letter is not judged here; the face reader does that.
    EXPECT_EQ(decoded["character"]["faces"][2], "A0a");
    EXPECT_EQ(decoded["character"]["faces"][3], "pabc");
}

// An empty binary face has no first byte to turn into a letter, so the whole message is refused.
TEST(CodecDecode, EmptyBinaryFaceIsBadMessage) {
    json message = {{"character", {{"faces", {json::binary({})}}}}};
    EXPECT_EQ(errorOf([&] { decodeValue(message); }), "ERR_BAD_MESSAGE");
}

TEST(CodecDecode, AssetBytesBecomeBase64OnlyForAssetMessages) {
    struct Case {
        const char* type;
        bool converted;
    };
    // Five bytes make one full group of three and a remainder of two. That gives eight Base64
    // characters, the last of them a single "=".
    const std::vector<uint8_t> raw = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    for (const Case& c : {Case{"assetChunk", true}, Case{"audioSegment", true}, Case{"snapshot", false}}) {
        json message = {{"type", c.type}, {"data", json::binary(raw)}};
        const json decoded = json::parse(decodeValue(message));
        if (c.converted) {
            EXPECT_EQ(decoded["data"], "AP8QgH8=") << c.type;
        } else {
            // The library's own form for binary values, which no handler takes.
            EXPECT_TRUE(decoded["data"].is_object()) << c.type;
        }
    }
    // Data that is already a string is passed through unchanged, even for an asset message type.
    json textData = {{"type", "assetChunk"}, {"data", "abc"}};
    EXPECT_EQ(json::parse(decodeValue(textData))["data"], "abc");
}

TEST(CodecDecode, Base64PaddingForEveryRemainder) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Standard Base64 with padding. A remainder of one byte adds "==", two bytes add "=", and
    // three bytes add nothing. Bytes FB FF check the "+" and "/" characters.
    const std::vector<Case> cases = {{{}, ""},
                                     {{'f'}, "Zg=="},
                                     {{'f', 'o'}, "Zm8="},
                                     {{'f', 'o', 'o'}, "Zm9v"},
                                     {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
                                     {{0xFB, 0xFF}, "+/8="}};
    for (const Case& c : cases) {
        json message = {{"type", "assetChunk"}, {"data", json::binary(c.bytes)}};
        EXPECT_EQ(json::parse(decodeValue(message))["data"], c.text);
    }
}

TEST(CodecDecode, RefusesWhatIsNotOneMap) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Well-formed values that are not a map give the codec's own error. Malformed bytes and
    // trailing bytes fail in the library parser first, while a non-string type and invalid UTF-8
    // surface as type errors.
    const std::vector<Case> cases = {
        {"array", {0x91, 0x01}, "ERR_BAD_MESSAGE"},
        {"string", {0xA1, 'x'}, "ERR_BAD_MESSAGE"},
        {"number", {0x05}, "ERR_BAD_MESSAGE"},
        {"nil", {0xC0}, "ERR_BAD_MESSAGE"},
        {"map and a trailing byte", {0x80, 0x00}, "parse_error"},
        {"empty input", {}, "parse_error"},
        {"truncated map", {0x81, 0xA1, 'a'}, "parse_error"},
        {"key that is not a string", {0x81, 0x01, 0x02}, "parse_error"},
        {"reserved byte", {0xC1}, "parse_error"},
        {"type not a string", {0x81, 0xA4, 't', 'y', 'p', 'e', 0x01}, "type_error"},
        {"invalid UTF-8", {0x81, 0xA1, 'a', 0xA1, 0xFF}, "type_error"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { decodeBytes(c.bytes); }), c.error) << c.name;
}

TEST(CodecDecode, RoundTripKeepsOrdinaryValues) {
    const std::string text =
        R"({"a":[1,-2,3.5,true,false,null],"nested":{"x":"caf\u00e9","y":{}},"type":"chat","z":18446744073709551615})";
    const std::string bytes = encodeMessage(text);
    // The expected text is the parsed input dumped again, so keys come out sorted. The largest
    // 64-bit unsigned value must come back exact, not as a float.
    EXPECT_EQ(decodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), json::parse(text).dump());
}

// Arrays and maps nested `depth` levels deep, as MessagePack bytes.
std::vector<uint8_t> nested(int depth, uint8_t container) {
    // Level one is the outer one-entry map with key "a". Each further level adds a one-element
    // array (91) or a one-entry map with key "k". For example, nested(3, 0x91) gives 81 A1 61 91
    // 91 01, which is {"a":[[1]]}.
    std::vector<uint8_t> bytes = {0x81, 0xA1, 'a'};
    for (int level = 1; level < depth; ++level) {
        if (container == 0x91) {
            bytes.push_back(0x91);
        } else {
            bytes.insert(bytes.end(), {0x81, 0xA1, 'k'});
        }
    }
    bytes.push_back(0x01);
    return bytes;
}

TEST(CodecDecode, NestingIsLimited) {
    for (uint8_t container : {uint8_t(0x91), uint8_t(0x81)}) {
        // Exactly kMaxMessageDepth levels are accepted and one more is refused, for arrays and
        // maps alike.
        EXPECT_NO_THROW(decodeBytes(nested(kMaxMessageDepth, container)));
        EXPECT_EQ(errorOf([&] { decodeBytes(nested(kMaxMessageDepth + 1, container)); }), "ERR_BAD_MESSAGE");
    }
}

TEST(CodecDecode, HundredThousandLevelsAreRefusedWithoutCrashing) {
    // About 100 KB, far under the message limit; a recursive reader would run
    // out of stack long before the end.
    EXPECT_EQ(errorOf([&] { decodeBytes(nested(100000, 0x91)); }), "ERR_BAD_MESSAGE");
    // The map form of the same depth, three bytes per level, is also refused without exhausting
    // the stack.
    EXPECT_EQ(errorOf([&] { decodeBytes(nested(100000, 0x81)); }), "ERR_BAD_MESSAGE");
}

}  // namespace
}  // namespace vobu
