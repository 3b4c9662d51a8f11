// The automation layer's result codes, error descriptions, variants and
// arrays.
#include <gtest/gtest.h>

#include "vcl/core/ComTypes.h"

namespace {

// Follows one piece of shared state, the description left by SetErrorInfo: a failing OleCheck
// throws EOleSysError with that text, or with a text for the code when there is none, and uses the
// description up. The other tests fix what counts as a missing variant, how arrays check an index
// against their bounds, and how a dispatch pointer is narrowed to a class.
TEST(OleCheck, RaisesTheCodeWithTheObjectsDescriptionOrTheSystemsText) {
    EXPECT_NO_THROW(OleCheck(S_OK));
    EXPECT_NO_THROW(OleCheck(S_FALSE));
    struct Case {
        HRESULT code;
        const char16_t* description;
        const char* message;
    };
    const Case cases[] = {
        {E_FAIL, u"The page is busy", "The page is busy"},
        {E_FAIL, nullptr, "Unspecified error"},
        {E_NOINTERFACE, nullptr, "No such interface supported"},
        {RPC_E_DISCONNECTED, nullptr, "The object invoked has disconnected from its clients"},
        {MakeResult(0x8004CAFEu), nullptr, "OLE error 8004CAFE"},
        {E_INVALIDARG, u"", "The parameter is incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A null description sets nothing, while u"" sets an empty one; both end in the text for
        // the code.
        if (c.description) SetErrorInfo(c.description);
        try {
            OleCheck(c.code);
            ADD_FAILURE() << "no error";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.Message(), c.message);
        }
        // Anything still stored here would turn up in the message of a later row that sets no
        // description.
        WideString left;
        EXPECT_FALSE(TakeErrorInfo(left)) << "the description outlived its error";
    }
}

TEST(OleVariant, KindsAndTheNotSuppliedMarker) {
    EXPECT_TRUE(OleVariant().IsMissing());
    const OleVariant missing = OleVariant::NotSupplied();
    EXPECT_EQ(missing.VarType(), varError);
    EXPECT_EQ(missing.ErrorValue(), DISP_E_PARAMNOTFOUND);
    EXPECT_TRUE(missing.IsMissing());
    // Zero and the empty string are supplied values, so neither may pass for an omitted argument.
    EXPECT_FALSE(OleVariant(int32_t{0}).IsMissing());
    EXPECT_FALSE(OleVariant(WideString()).IsMissing());
    EXPECT_EQ(OleVariant(WideString(u"x")).OleStrValue(), u"x");
}

TEST(SafeArray, BoundsAndElements) {
    SafeArrayPtr a = SafeArrayCreateVector(0, 1);
    EXPECT_EQ(a->Dimensions(), 1);
    EXPECT_EQ(a->LowerBound(), 0);
    EXPECT_EQ(a->UpperBound(), 0);
    OleVariant v;
    ASSERT_EQ(a->GetElement(0, v), S_OK);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(a->PutElement(0, OleVariant(WideString(u"markup"))), S_OK);
    ASSERT_EQ(a->GetElement(0, v), S_OK);
    EXPECT_EQ(v.OleStrValue(), u"markup");
    EXPECT_EQ(a->PutElement(1, OleVariant()), DISP_E_BADINDEX);
    EXPECT_EQ(a->GetElement(-1, v), DISP_E_BADINDEX);

    // The arguments are the lower bound and the element count, so the upper bound is 5 + 2 - 1 =
    // 6.
    SafeArrayPtr b = SafeArrayCreateVector(5, 2);
    EXPECT_EQ(b->LowerBound(), 5);
    EXPECT_EQ(b->UpperBound(), 6);
    EXPECT_EQ(b->GetElement(4, v), DISP_E_BADINDEX);
    EXPECT_EQ(b->GetElement(6, v), S_OK);
}

class Plain : public IDispatch {
public:
    HRESULT GetProperty(DISPID, OleVariant&) override { return DISP_E_MEMBERNOTFOUND; }
};
class Special : public Plain {};

TEST(QueryInterface, GivesTheInterfaceOrENoInterface) {
    IDispatchPtr special = std::make_shared<Special>();
    std::shared_ptr<Special> s;
    EXPECT_EQ(QueryInterface(special, s), S_OK);
    EXPECT_EQ(s.get(), special.get());
    IDispatchPtr plain = std::make_shared<Plain>();
    // s still holds the Special from the successful call, so this also proves that a failed query
    // clears its target.
    EXPECT_EQ(QueryInterface(plain, s), E_NOINTERFACE);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
