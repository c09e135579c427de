/*
 * Builds the table of QX3 example rows, each holding a request line and the exact answer expected
 * for it. The rows are run in order on one connection, so rows that change the tree or the
 * connection's state (SET, OPEN, SERVICE ShowHidden) are followed by rows that undo the change.
 * The root listing is a shared constant because two rows expect it. The big listing is generated
 * from SystemTree's size constants, so it follows the test tree if those constants change.
 */
#include "Qx3Examples.hpp"

#include <cstdio>

#include "SystemTree.hpp"

namespace {

// Holds the expected answer to GET /, the six root nodes in listing order. GetRoot expects it
// bare, and LowerCaseSignature expects it wrapped between "{1a2F" and "}" lines.
const std::string kRootListing = "n- /A\r\nn- /MEDIA\r\nn- /TEXT\r\nn- /EMPTY\r\nn- /BIG\r\nn- /SYNC\r\n";

// Returns the expected answer to GET /BIG.*, one "pw" line for each of SystemTree::bigProperties
// properties, in index order.
std::string bigListing()
{
    std::string lines;
    // Each index yields one line, so the row's answer grows with both bigProperties and
    // bigValueLength.
    for (int i = 0; i < SystemTree::bigProperties; ++i) {
        // "%02d" pads to two digits, so index 5 gives "P05". The 8-byte buffer also fits wider
        // indexes up to six digits, and snprintf would truncate rather than overflow anything
        // longer.
        char name[8];
        std::snprintf(name, sizeof(name), "P%02d", i);
        // Each value is bigValueLength copies of one letter, cycling through a to z by index. For
        // example, index 0 gives 'a' and index 27 gives 'b'.
        lines += std::string("pw /BIG.") + name + "=" +
                 std::string(SystemTree::bigValueLength, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    return lines;
}

} // namespace

// Builds a fresh vector on every call, so each test gets its own copy of the rows and bigListing()
// runs again each time.
std::vector<Qx3Example> qx3Examples()
{
    // Later rows depend on earlier ones, so reorder them with care. GetAfterSet reads what
    // SetEscapedBackslash stored, and SetBack restores 1. NoSubscriptions expects an empty answer
    // only because Close ran first. HiddenListed and HiddenNotListed rely on the ShowHidden rows
    // just before them. ChangeBeforeAnswer expects its own CHG line ahead of the "pw" answer
    // because /A is still open at that point.
    return {
        // Answer lines and error texts.
        {"GetProperty", "GET /A.B\n", "pw /A.B=1\r\n"},
        {"SignatureBlock", "00F1#GET /A.B\n", "{00F1\r\npw /A.B=1\r\n}\r\n"},
        {"GetRoot", "GET /\n", kRootListing},
        {"GetAll", "GETALL /A\n",
         "n- /A/C\r\npw /A.B=1\r\npr /A.RO=5\r\npw /A.On=false\r\npw /A.Gain=0.00\r\npw /A.Mode=Auto\r\n"
         "pw /A.Level=0\r\nm- /A:m\r\nm- /A:two\r\n"},
        {"SetMissingProperty", "SET /A.X=x\n", "pE /A.X %E002: Not exists\r\n"},
        {"CallWithTooFewArguments", "CALL /A:two()\n", "mE /A:two %E005: Illegal parameter count\r\n"},
        {"UnknownCommand", "GETX /A\n", "-E GETX /A %E001: Syntax error\r\n"},
        {"EscapedValue", "GET /TEXT.Esc\n", "pw /TEXT.Esc=a\\(b\\)\\\\c\\t\\{x\\}\\#\\%\\r\\n\r\n"},
        {"NonAsciiDroppedInListing", "GET /TEXT.Raw\n", "pw /TEXT.Raw=caf!\r\n"},
        {"CallResultUnescaped", "CALL /TEXT:lines()\n", "mO /TEXT:lines=one\r\n}\r\ntwo\r\n"},
        {"SyntaxErrorInSignatureBlock", "0002#GETX /A\n",
         "{0002\r\n-E 0002#GETX /A %E001: Syntax error\r\n}\r\n"},
        {"LineFeedOnly", "\n", "-E \n %E001: Syntax error\r\n"},
        {"ServiceListWithoutBlock", "0001#SERVICE\n", "ShowHidden\r\n"},
        {"WildcardErrorOnSecondChild", "GET /MEDIA/*.Kind\n", "pE /MEDIA/*.Kind %E002: Not exists\r\n"},
        {"ListingOverSixtyFourKibibytes", "GET /BIG.*\n", bigListing()},

        // Execution.
        {"ReadOnlyProperty", "GET /MEDIA/XP/VIDEO.SourcePortStatus\n",
         "pr /MEDIA/XP/VIDEO.SourcePortStatus=I1\r\n"},
        {"PropertiesThenMethods", "GET /MEDIA/XP/VIDEO.*\n",
         "pr /MEDIA/XP/VIDEO.SourcePortStatus=I1\r\npr /MEDIA/XP/VIDEO.DestinationConnectionList=O1:I1\r\n"
         "pw /MEDIA/XP/VIDEO.Source=0\r\nm- /MEDIA/XP/VIDEO:connect\r\n"},
        {"ChildrenOfEveryChild", "GET /MEDIA/*\n", "n- /MEDIA/PRESET/P1\r\nn- /MEDIA/XP/VIDEO\r\n"},
        {"PropertyOfEveryChild", "GET /MEDIA/*.Name\n",
         "pw /MEDIA/PRESET.Name=Presets\r\npw /MEDIA/XP.Name=Crosspoint\r\n"},
        {"PropertyMissingOnAChild", "GET /*.Name\n", "pE /*.Name %E002: Not exists\r\n"},
        {"ChildrenBelowTheRoot", "GET /*\n", "n- /A/C\r\nn- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\n"},
        {"WildcardOfMissingNode", "GET /NOSUCH/*\n", "nE /NOSUCH/* %E002: Not exists\r\n"},
        {"WildcardWithoutChildren", "GET /EMPTY/*\n", "nE /EMPTY/* %E002: Not exists\r\n"},
        {"SetEscapedBackslash", "SET /A.B=x\\\\y\n", "pw /A.B=x\\\\y\r\n"},
        {"GetAfterSet", "GET /A.B\n", "pw /A.B=x\\\\y\r\n"},
        {"SetBack", "SET /A.B=1\n", "pw /A.B=1\r\n"},
        {"SetReadOnly", "SET /A.RO=6\n", "pE /A.RO %E007: Access denied\r\n"},
        {"CallWithEmptyArgument", "CALL /A:m()\n", "mO /A:m=[]\r\n"},
        {"CallTwoArguments", "CALL /A:two(1,2)\n", "mO /A:two=1+2\r\n"},
        {"CallMissingMethod", "CALL /A:nothing()\n", "mE /A:nothing %E002: Not exists\r\n"},
        {"Open", "OPEN /A\n", "o- /A\r\n"},
        {"OpenAgain", "OPEN /A\n", "o- /A\r\n"},
        {"ListSubscriptions", "OPEN\n", "o- /A\r\n"},
        {"ChangeBeforeAnswer", "SET /A.B=2\n", "CHG /A.B=2\r\npw /A.B=2\r\n"},
        {"Close", "CLOSE /A\n", "c- /A\r\n"},
        {"NoSubscriptions", "OPEN\n", ""},
        {"NoChangeAfterClose", "SET /A.B=1\n", "pw /A.B=1\r\n"},
        {"OpenMissing", "OPEN /NOSUCH\n", "nE /NOSUCH %E002: Not exists\r\n"},
        {"EmptyLine", "\r\n", ""},
        {"ManualOfNode", "MAN /A\n", "nm /A Node A\r\n"},
        {"ManualOfProperty", "MAN /A.B\n", "pm /A.B The B value\r\n"},
        {"ManualOfMethod", "MAN /A:m\n", "mm /A:m [x] Echoes x.\r\n"},

        // Parser.
        {"GetAllBeforeGet", "GETALL /MEDIA\n", "n- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\n"},
        {"GetAllWildcard", "GETALL /MEDIA/*\n", "-E GETALL /MEDIA/* %E001: Syntax error\r\n"},
        {"SetWildcardProperty", "SET /A/B.*=1\n", "-E SET /A/B.*=1 %E001: Syntax error\r\n"},
        {"ManualWildcard", "MAN /A/*\n", "-E MAN /A/* %E001: Syntax error\r\n"},
        {"TrailingSlash", "GET /MEDIA/\n", "-E GET /MEDIA/ %E001: Syntax error\r\n"},
        {"NoLeadingSlash", "GET MEDIA\n", "-E GET MEDIA %E001: Syntax error\r\n"},
        {"OpenWithSpace", "OPEN \n", "-E OPEN  %E001: Syntax error\r\n"},
        {"OpenRelative", "OPEN MEDIA\n", "-E OPEN MEDIA %E001: Syntax error\r\n"},
        {"CloseAlone", "CLOSE\n", "-E CLOSE %E001: Syntax error\r\n"},
        {"LowerCaseSignature", "1a2F#GET /\n", "{1a2F\r\n" + kRootListing + "}\r\n"},
        {"BadSignature", "12G4#GET /\n", "-E 12G4#GET / %E001: Syntax error\r\n"},
        {"ShortLineIsNoSignature", "1234#G\n", "-E 1234#G %E001: Syntax error\r\n"},
        {"ThreeCharacters", "GET\n", "-E GET %E001: Syntax error\r\n"},
        {"TrailingComma", "CALL /A:two(1,)\n", "-E CALL /A:two(1,) %E001: Syntax error\r\n"},
        {"SpaceBeforeArguments", "CALL /A:m (1)\n", "-E CALL /A:m (1) %E001: Syntax error\r\n"},
        {"TextAfterArguments", "CALL /A:m(1)x\n", "-E CALL /A:m(1)x %E001: Syntax error\r\n"},
        {"SetEmptyValue", "SET /A.B=\n", "pw /A.B=\r\n"},
        {"SetKeepsSpaces", "SET /A.B= x y\n", "pw /A.B= x y\r\n"},
        {"SetBackAgain", "SET /A.B=1\n", "pw /A.B=1\r\n"},
        {"ServiceList", "SERVICE\n", "ShowHidden\r\n"},
        {"ShowHiddenWithoutValue", "SERVICE ShowHidden\n", "-E SERVICE ShowHidden %E004: Invalid value\r\n"},
        {"ShowHiddenBadValue", "SERVICE ShowHidden=yes\n",
         "-E SERVICE ShowHidden=yes %E004: Invalid value\r\n"},
        {"ServiceNameCase", "SERVICE showhidden=1\n", "-E SERVICE showhidden=1 %E002: Not exists\r\n"},
        {"ServiceTwoSpaces", "SERVICE  ShowHidden=1\n", "-E SERVICE  ShowHidden=1 %E002: Not exists\r\n"},
        {"ServiceNoSpace", "SERVICEShowHidden=1\n", "-E SERVICEShowHidden=1 %E002: Not exists\r\n"},
        {"ShowHiddenOn", "SERVICE ShowHidden=1\n", ""},
        {"HiddenListed", "GET /MEDIA\n", "n- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\nn- /MEDIA/SECRET\r\n"},
        {"ShowHiddenOff", "SERVICE ShowHidden=0\n", ""},
        {"HiddenNotListed", "GET /MEDIA\n", "n- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\n"},

        // Framing.
        {"TwoRequestsInOneChunk", "GET /A.B\nGET /A.RO\n", "pw /A.B=1\r\npr /A.RO=5\r\n"},
        {"CarriageReturnRemoved", "GET /A.B\r\n", "pw /A.B=1\r\n"},
        {"UnescapedOnSet", "SET /TEXT.Long=a\\(b\\)\\\\c\\t\n", "pw /TEXT.Long=a\\(b\\)\\\\c\\t\r\n"},
        {"UnknownEscapeKept", "SET /TEXT.Long=\\x\n", "pw /TEXT.Long=\\\\x\r\n"},

        // Property kinds.
        {"SetBool", "SET /A.On=1\n", "pw /A.On=true\r\n"},
        {"SetBoolInvalid", "SET /A.On=maybe\n", "pE /A.On %E004: Invalid value\r\n"},
        {"SetFloat", "SET /A.Gain=1.5\n", "pw /A.Gain=1.50\r\n"},
        {"SetEnumAnyCase", "SET /A.Mode=manual\n", "pw /A.Mode=Manual\r\n"},
        {"SetOutOfRange", "SET /A.Level=11\n", "pE /A.Level %E004: Invalid value\r\n"},
        {"SetInRange", "SET /A.Level=7\n", "pw /A.Level=7\r\n"},

        // A value longer than the unescape buffer is refused, not overflowed.
        {"ValueBeyondUnescapeBuffer", "SET /TEXT.Long=" + std::string(5000, 'y') + "\n",
         "pE /TEXT.Long %E004: Invalid value\r\n"},
    };
}
