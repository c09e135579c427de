// Request lines in, exact answer bytes out: the QX3 worker's parse, execution and answer on a
// small tree, one fresh tree per case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Qx3TestClient.hpp"
#include "Qx3TestTree.hpp"

namespace {

// Each value but none names one change SetUp makes before the steps run. nodesDisabled sets a
// static flag on Qx3Node rather than changing the tree, and Qx3TestTree's destructor sets that
// flag back to 0.
enum class Variation { none, noB, noC, noPresetName, twoArgumentM, nodesDisabled };

// One request and the exact bytes the worker must answer to it. An empty answer means nothing may
// be written, as for a bare OPEN with no subscriptions or a successful SERVICE ShowHidden=1.
struct Step {
    std::string line; // sent as is: the line end is part of it
    // Compared with the whole response of one request. A signed request's lines therefore sit
    // between "{signature" and "}", and every line ends in CR LF.
    std::string answer;
};

// name becomes the gtest parameter name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
// each must be unique and made only of letters, digits and underscores.
struct ExecutionCase {
    const char* name;
    std::vector<Step> steps; // on one connection, in order
    // Defaults to none, so most entries in kCases give only a name and their steps.
    Variation variation = Variation::none;
};

// A request line ended by CR LF, and its answer lines, each ended by CR LF.
Step step(const std::string& line, std::initializer_list<std::string> answer)
{
    // For example, step("GET /A.B", {"pw /A.B=1"}) gives the line "GET /A.B\r\n" and the answer
    // "pw /A.B=1\r\n". An empty list gives an empty answer, not a bare CR LF.
    std::string text;
    for (const std::string& l : answer) {
        text += l + "\r\n";
    }
    return {line + "\r\n", text};
}

// Lets gtest show a failing parameter by its case name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ExecutionCase& c)
{
    return out << c.name;
}

// Cases whose request or answer must not end in CR LF, such as an LF-only line, a missing line end
// or an empty answer to a bare CR LF, are written as Step braces rather than through step(), which
// always appends CR LF. Within one case the steps share state, and across cases nothing carries
// over.
const std::vector<ExecutionCase> kCases = {
    // Answer forms.
    {"GetWritableProperty", {step("GET /A.B", {"pw /A.B=1"})}},
    {"GetWithSignature", {step("00F1#GET /A.B", {"{00F1", "pw /A.B=1", "}"})}},
    {"GetLfOnlyLineEnd", {{"GET /A.B\n", "pw /A.B=1\r\n"}}},
    {"GetNodeWithSignature", {step("0A1F#GET /MEDIA", {"{0A1F", "n- /MEDIA/XP", "n- /MEDIA/PRESET", "}"})}},
    {"GetRoot", {step("GET /", {"n- /A", "n- /MEDIA", "n- /TEXT"})}},
    {"GetAllOfNode", {step("GETALL /A", {"n- /A/C", "pw /A.B=1", "pr /A.RO=5", "m- /A:m"})}},
    {"GetAllIsNotGetFollowedByAll", {step("GETALL /MEDIA", {"n- /MEDIA/XP", "n- /MEDIA/PRESET"})}},
    {"GetReadOnlyProperty",
     {step("GET /MEDIA/XP/VIDEO.SourcePortStatus", {"pr /MEDIA/XP/VIDEO.SourcePortStatus=none"})}},
    {"GetAllPropertiesThenMethods",
     {step("GET /MEDIA/XP/VIDEO.*", {"pr /MEDIA/XP/VIDEO.SourcePortStatus=none",
                                     "pw /MEDIA/XP/VIDEO.Source=0", "m- /MEDIA/XP/VIDEO:switch"})}},
    {"GetMissingProperty", {step("GET /A.NOPE", {"pE /A.NOPE %E002: Not exists"})}},
    {"GetMissingNode", {step("GET /NOSUCH", {"nE /NOSUCH %E002: Not exists"})}},
    {"GetEscapesValues", {step("GET /TEXT.Esc", {"pw /TEXT.Esc=a\\(b\\)\\\\c\\t\\{x\\}\\#\\%\\r\\n"})}},
    {"GetDropsNonAsciiFromText", {step("GET /TEXT.Raw", {"pw /TEXT.Raw=caf!"})}},

    // Wildcards.
    {"GetChildrenOfEachChild", {step("GET /MEDIA/*", {"n- /MEDIA/PRESET/P1", "n- /MEDIA/XP/VIDEO"})}},
    {"GetPropertyOfEachChild",
     {step("GET /MEDIA/*.Name", {"pw /MEDIA/PRESET.Name=Presets", "pw /MEDIA/XP.Name=Crosspoint"})}},
    {"GetPropertyOfEachChildOneLacksIt",
     {step("GET /MEDIA/*.Name", {"pE /MEDIA/*.Name %E002: Not exists"})},
     Variation::noPresetName},
    {"GetAllPropertiesOfEachChild",
     {step("GET /MEDIA/*.*", {"pw /MEDIA/PRESET.Name=Presets", "pw /MEDIA/XP.Name=Crosspoint"})}},
    {"GetChildrenOfRootChildren", {step("GET /*", {"n- /A/C", "n- /MEDIA/XP", "n- /MEDIA/PRESET"})}},
    {"GetWildcardBelowMissingNode", {step("GET /NOSUCH/*", {"nE /NOSUCH/* %E002: Not exists"})}},
    {"GetWildcardBelowChildlessNode", {step("GET /A/*", {"nE /A/* %E002: Not exists"})}, Variation::noC},

    // SET.
    {"SetUnescapesValue",
     {step("SET /A.B=x\\\\y", {"pw /A.B=x\\\\y"}), step("GET /A.B", {"pw /A.B=x\\\\y"})}},
    {"SetAnswersThePropertysOwnText",
     {step("SET /MEDIA/XP/VIDEO.Source=007", {"pw /MEDIA/XP/VIDEO.Source=7"})}},
    {"SetEmptyValue", {step("SET /A.B=", {"pw /A.B="})}},
    {"SetKeepsSpaces", {step("SET /A.B= x y", {"pw /A.B= x y"}), step("GET /A.B", {"pw /A.B= x y"})}},
    {"SetMissingProperty", {step("SET /A.B=x", {"pE /A.B %E002: Not exists"})}, Variation::noB},
    {"SetReadOnlyProperty", {step("SET /A.RO=1", {"pE /A.RO %E007: Access denied"})}},
    {"SetInvalidValue",
     {step("SET /MEDIA/XP/VIDEO.Source=x", {"pE /MEDIA/XP/VIDEO.Source %E004: Invalid value"})}},
    {"SetWhileNodesDisabled",
     {step("SET /A.B=2", {"pE /A.B %E012: Node disabled or standby mode active"})},
     Variation::nodesDisabled},
    {"SetMissingNode", {step("SET /A/B.C=", {"pE /A/B.C %E002: Not exists"})}},
    {"SetMissingNodeValueWithSpaces", {step("SET /A/B.C= x y", {"pE /A/B.C %E002: Not exists"})}},

    // CALL.
    {"CallWithOneEmptyArgument", {step("CALL /A:m()", {"mO /A:m=[]"})}},
    {"CallWithArgument", {step("CALL /A:m(in 1)", {"mO /A:m=[in 1]"})}},
    {"CallWithWrongArgumentCount",
     {step("CALL /A:m()", {"mE /A:m %E005: Illegal parameter count"})},
     Variation::twoArgumentM},
    {"CallMissingMethod", {step("CALL /A:nope()", {"mE /A:nope %E002: Not exists"})}},
    {"CallMissingNode", {step("CALL /A/B:m()", {"mE /A/B:m %E002: Not exists"})}},
    {"CallResultIsNotEscaped", {step("CALL /TEXT:lines()", {"mO /TEXT:lines=one", "}", "two"})}},
    {"CallWhileNodesDisabled",
     {step("CALL /A:m(1)", {"mE /A:m %E012: Node disabled or standby mode active"})},
     Variation::nodesDisabled},

    // MAN.
    {"ManualOfNode", {step("MAN /A", {"nm /A Node A"})}},
    {"ManualOfProperty", {step("MAN /A.B", {"pm /A.B The B value"})}},
    {"ManualOfMethod", {step("MAN /A:m", {"mm /A:m [x] Echoes x."})}},
    {"ManualOfMissingProperty", {step("MAN /A.NOPE", {"pE /A.NOPE %E002: Not exists"})}},
    {"ManualOfMissingMethod", {step("MAN /A:nope", {"mE /A:nope %E002: Not exists"})}},
    {"ManualOfMissingNode", {step("MAN /NOSUCH", {"nE /NOSUCH %E002: Not exists"})}},

    // OPEN and CLOSE.
    {"OpenAnswersPath", {step("OPEN /A", {"o- /A"})}},
    {"OpenListsNothingWithoutSubscriptions", {step("OPEN", {})}},
    {"OpenTwiceIsOneSubscription",
     {step("OPEN /A", {"o- /A"}), step("OPEN /A", {"o- /A"}), step("OPEN", {"o- /A"}),
      step("CLOSE /A", {"c- /A"}), step("OPEN", {})}},
    {"OpenListsEachSubscription",
     {step("OPEN /A", {"o- /A"}), step("OPEN /MEDIA/*", {"o- /MEDIA/*"}),
      step("OPEN", {"o- /A", "o- /MEDIA/*"})}},
    {"OpenMissingNode", {step("OPEN /NOSUCH", {"nE /NOSUCH %E002: Not exists"}), step("OPEN", {})}},
    {"CloseMissingNode", {step("CLOSE /NOSUCH", {"nE /NOSUCH %E002: Not exists"})}},
    {"OpenWithSignature", {step("1234#OPEN", {"{1234", "}"})}},

    // SERVICE.
    {"ServiceLists", {step("SERVICE", {"ShowHidden"})}},
    {"ServiceListsWithoutSignatureBlock", {step("0001#SERVICE", {"ShowHidden"})}},
    {"ServiceShowHidden",
     {step("SERVICE ShowHidden=1", {}), step("GET /", {"n- /A", "n- /MEDIA", "n- /TEXT", "n- /DEBUG"}),
      step("GET /MEDIA/*", {"n- /MEDIA/PRESET/P1", "n- /MEDIA/SECRET/S1", "n- /MEDIA/XP/VIDEO"}),
      step("GETALL /MEDIA", {"n- /MEDIA/XP", "n- /MEDIA/PRESET", "n- /MEDIA/SECRET"}),
      step("GET /MEDIA/*.Name", {"pw /MEDIA/PRESET.Name=Presets", "pw /MEDIA/XP.Name=Crosspoint"}),
      step("SERVICE ShowHidden=0", {}), step("GET /", {"n- /A", "n- /MEDIA", "n- /TEXT"})}},
    {"ServiceShowHiddenInvalidValue",
     {step("SERVICE ShowHidden=yes", {"-E SERVICE ShowHidden=yes %E004: Invalid value"}),
      step("GET /", {"n- /A", "n- /MEDIA", "n- /TEXT"})}},
    {"ServiceShowHiddenWithoutValue",
     {step("SERVICE ShowHidden", {"-E SERVICE ShowHidden %E004: Invalid value"})}},
    {"ServiceShowHiddenWithoutValueAfterOne",
     {step("SERVICE ShowHidden=1", {}),
      step("SERVICE ShowHidden", {"-E SERVICE ShowHidden %E004: Invalid value"}),
      step("GET /", {"n- /A", "n- /MEDIA", "n- /TEXT", "n- /DEBUG"})}},
    {"ServiceNameIsCaseSensitive",
     {step("SERVICE showhidden=1", {"-E SERVICE showhidden=1 %E002: Not exists"})}},
    {"ServiceTwoSpaces", {step("SERVICE  ShowHidden=1", {"-E SERVICE  ShowHidden=1 %E002: Not exists"})}},
    {"ServiceWithoutSpace", {step("SERVICEShowHidden=1", {"-E SERVICEShowHidden=1 %E002: Not exists"})}},
    {"ServiceErrorWithSignature",
     {step("00aa#SERVICE Nope", {"{00aa", "-E 00aa#SERVICE Nope %E002: Not exists", "}"})}},

    // Lines the parser refuses, echoed as the parser left them.
    {"UnknownWord", {step("GETX /A", {"-E GETX /A %E001: Syntax error"})}},
    {"UnknownWordWithSignature",
     {step("0001#GETX /A", {"{0001", "-E 0001#GETX /A %E001: Syntax error", "}"})}},
    {"LfOnlyLine", {{"\n", "-E \n %E001: Syntax error\r\n"}}},
    {"EmptyLineAnswersNothing", {{"\r\n", ""}}},
    {"MissingLineEnd", {{"GET /A.B", "-E GET /A.B %E001: Syntax error\r\n"}}},
    {"GetAllWithWildcard", {step("GETALL /MEDIA/*", {"-E GETALL /MEDIA/* %E001: Syntax error"})}},
    {"SetWildcardProperty", {step("SET /A/B.*=1", {"-E SET /A/B.*=1 %E001: Syntax error"})}},
    {"ManualWithWildcard", {step("MAN /A/*", {"-E MAN /A/* %E001: Syntax error"})}},
    {"TrailingSlash", {step("GET /MEDIA/", {"-E GET /MEDIA/ %E001: Syntax error"})}},
    {"RelativePath", {step("GET MEDIA", {"-E GET MEDIA %E001: Syntax error"})}},
    {"OpenTrailingSpace", {step("OPEN ", {"-E OPEN  %E001: Syntax error"})}},
    {"OpenRelativePath", {step("OPEN MEDIA", {"-E OPEN MEDIA %E001: Syntax error"})}},
    {"CloseAlone", {step("CLOSE", {"-E CLOSE %E001: Syntax error"})}},
    {"LowerCaseSignature", {step("1a2F#GET /", {"{1a2F", "n- /A", "n- /MEDIA", "n- /TEXT", "}"})}},
    {"NonHexSignature", {step("12G4#GET /", {"-E 12G4#GET / %E001: Syntax error"})}},
    {"SignatureWithTooLittleAfterIt", {step("1234#G", {"-E 1234#G %E001: Syntax error"})}},
    {"ThreeCharacters", {step("GET", {"-E GET %E001: Syntax error"})}},
    {"ThreeCharactersAfterSignature", {step("1234#GET", {"{1234", "-E 1234#GET %E001: Syntax error", "}"})}},
    {"CallTrailingComma", {step("CALL /A/B:m(1,)", {"-E CALL /A/B:m(1,) %E001: Syntax error"})}},
    {"CallSpaceBeforeArguments", {step("CALL /A/B:m (1)", {"-E CALL /A/B:m (1) %E001: Syntax error"})}},
    {"CallTextAfterArguments", {step("CALL /A/B:m(1)x", {"-E CALL /A/B:m(1)x %E001: Syntax error"})}},
    {"SetWordWithLettersAfterIt", {step("SETX /A.B=1", {"-E SETX /A.B=1 %E001: Syntax error"})}},
};

// gtest builds a new fixture for every parameter, so each case starts with a fresh tree, client
// and runner. Steps of one case share them, which is how a GET sees an earlier SET and a bare OPEN
// sees earlier subscriptions.
class ExecutionTable : public testing::TestWithParam<ExecutionCase> {
protected:
    // Runs after the members are built, so each variation changes the tree that is already
    // installed as the node root, just before the first step.
    void SetUp() override
    {
        switch (GetParam().variation) {
        case Variation::noB:
            tree_.removeB();
            break;
        case Variation::noC:
            tree_.removeC();
            break;
        case Variation::noPresetName:
            tree_.removePresetName();
            break;
        case Variation::twoArgumentM:
            tree_.makeMTakeTwoArguments();
            break;
        case Variation::nodesDisabled:
            // The flag is static, so it is not undone with tree_'s members. Only Qx3TestTree's
            // destructor resets it to 0, which keeps later cases from inheriting disabled nodes.
            Qx3Node::nodesDisabled = 1;
            break;
        case Variation::none:
            break;
        }
    }

    // Declared first, so it is built before client_ and runner_ and destroyed after them. The root
    // it installs is reset only once the client and processor are gone.
    Qx3TestTree tree_;
    RecordingClient client_;
    DirectRunner runner_;
};

// Each step is checked on its own. EXPECT_EQ rather than ASSERT_EQ lets later steps still run
// after a mismatch. The failure message gives the step index and the request printed with escapes,
// so a CR or LF in it stays visible.
TEST_P(ExecutionTable, AnswersExactly)
{
    const std::vector<Step>& steps = GetParam().steps;
    // Order matters. In OpenTwiceIsOneSubscription the second OPEN /A still answers "o- /A", the
    // bare OPEN lists it once, and after CLOSE /A the bare OPEN answers nothing.
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(runner_.run(&client_, steps[i].line), steps[i].answer)
            << "step " << i << ": " << testing::PrintToString(steps[i].line);
    }
}

// Instances are named like Qx3/ExecutionTable.AnswersExactly/GetRoot, taken from each case's name.
INSTANTIATE_TEST_SUITE_P(Qx3, ExecutionTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExecutionCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

} // namespace
