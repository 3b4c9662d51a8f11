/*
 * Carries failures and values across the automation layer. A failing object may leave a
 * description in its thread's slot before it returns a result code; OleCheck takes that text, or
 * else one from SysErrorMessage, and raises it together with the code. The rest is mainly the
 * bounds checking of variant arrays and the test for a missing variant.
 */
#include "ComTypes.h"

#include <optional>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

AnsiString SysErrorMessage(HRESULT hr) {
    switch (hr) {
        case S_OK: return "The operation completed successfully";
        case E_NOTIMPL: return "Not implemented";
        case E_NOINTERFACE: return "No such interface supported";
        case E_POINTER: return "Invalid pointer";
        case E_ABORT: return "Operation aborted";
        case E_FAIL: return "Unspecified error";
        case E_UNEXPECTED: return "Catastrophic failure";
        case E_ACCESSDENIED: return "Access is denied";
        case E_OUTOFMEMORY: return "Not enough memory to complete this operation";
        case E_INVALIDARG: return "The parameter is incorrect";
        case DISP_E_MEMBERNOTFOUND: return "Member not found";
        case DISP_E_PARAMNOTFOUND: return "Parameter not found";
        case DISP_E_TYPEMISMATCH: return "Type mismatch";
        case DISP_E_BADINDEX: return "Invalid index";
        case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients";
        // S_FALSE has no case of its own and gives OLE error 00000001.
        default: return Format("OLE error %08X", static_cast<unsigned>(hr));
    }
}

namespace {
// No value means that none was set, which differs from a set but empty text.
thread_local std::optional<WideString> threadErrorInfo;
}

void SetErrorInfo(const WideString& description) { threadErrorInfo = description; }

void ClearErrorInfo() { threadErrorInfo.reset(); }

bool TakeErrorInfo(WideString& description) {
    if (!threadErrorInfo) return false;
    description = std::move(*threadErrorInfo);
    threadErrorInfo.reset();
    return true;
}

void OleCheck(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    WideString description;
    // An empty description is taken as well, but the code's own text is raised in its place.
    if (TakeErrorInfo(description) && !description.empty()) throw EOleSysError(WideToAnsi(description), hr);
    throw EOleSysError(SysErrorMessage(hr), hr);
}

HRESULT OleInitialize(void*) { return S_OK; }

bool OleVariant::IsMissing() const {
    // The type is tested first because ErrorValue throws for a variant of another type.
    return IsEmpty() || (VarType() == varError && ErrorValue() == DISP_E_PARAMNOTFOUND);
}

// A negative count gives an empty array, whose upper bound is one below its lower.
SafeArray::SafeArray(int lowerBound, int count)
    : lowerBound_(lowerBound), elements_(static_cast<std::size_t>(count > 0 ? count : 0)) {}

HRESULT SafeArray::PutElement(int index, OleVariant value) {
    if (index < LowerBound() || index > UpperBound()) return DISP_E_BADINDEX;
    elements_[static_cast<std::size_t>(index - lowerBound_)] = std::move(value);
    return S_OK;
}

HRESULT SafeArray::GetElement(int index, OleVariant& value) const {
    const OleVariant* element = ElementAt(index);
    if (!element) return DISP_E_BADINDEX;
    value = *element;
    return S_OK;
}

const OleVariant* SafeArray::ElementAt(int index) const {
    if (index < LowerBound() || index > UpperBound()) return nullptr;
    // With lower bound 1 and three elements, index 3 passes the check and is elements_[2].
    return &elements_[static_cast<std::size_t>(index - lowerBound_)];
}

SafeArrayPtr SafeArrayCreateVector(int lowerBound, int count) { return std::make_unique<SafeArray>(lowerBound, count); }
