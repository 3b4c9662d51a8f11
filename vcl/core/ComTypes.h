// The automation layer that the HTML view is reached through: result codes,
// the per-thread error description, variants, one-dimensional variant arrays
// and dispatch interfaces. Interfaces are held by std::shared_ptr, which is
// their reference count; arrays by std::unique_ptr. Nothing here needs a
// window, so the program's own code and tests can implement the interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/System.h"

// A call's result: negative values are failures.
using HRESULT = int32_t;

constexpr HRESULT MakeResult(uint32_t code) { return static_cast<HRESULT>(code); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005u);
inline constexpr HRESULT DISP_E_BADINDEX = MakeResult(0x8002000Bu);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeResult(0x80010108u);

// The system's text for a result code; "OLE error XXXXXXXX" for a code it has
// no text for.
AnsiString SysErrorMessage(HRESULT hr);

// The error description of the calling thread, which an object sets when a
// call on it fails and the caller takes (and clears) after the failure.
void SetErrorInfo(const WideString& description);
void ClearErrorInfo();
// True and the description when one is set; clears it either way.
bool TakeErrorInfo(WideString& description);

// A failed call: the result code and the description the object gave, or
// else the system's text for the code.
class EOleSysError : public Exception {
public:
    EOleSysError(AnsiString message, HRESULT errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    HRESULT ErrorCode() const noexcept { return errorCode_; }

private:
    HRESULT errorCode_;
};

// An object does not offer the interface asked for.
class EIntfCastError : public Exception {
public:
    EIntfCastError() : Exception("Interface not supported") {}
};

// Raises EOleSysError for a failure result, with the thread's error
// description when the failing object set one; does nothing on success.
void OleCheck(HRESULT hr);

// The OLE initialisation of the user-interface thread. Nothing in the
// program needs OLE set up; it answers S_OK.
HRESULT OleInitialize(void* reserved);

class IDispatch;
using IDispatchPtr = std::shared_ptr<IDispatch>;

enum TVarType { varEmpty, varError, varInteger, varOleStr, varDispatch };

// An automation variant: empty, an error code (the marker of a parameter that
// is not supplied), a 32-bit integer, a wide string or a dispatch reference.
class OleVariant {
public:
    OleVariant() = default;
    OleVariant(WideString text) : value_(std::move(text)) {}  // NOLINT: implicit, as a text is a variant
    OleVariant(int32_t value) : value_(value) {}               // NOLINT
    OleVariant(IDispatchPtr dispatch) : value_(std::move(dispatch)) {}  // NOLINT
    // The variant that marks an optional parameter as not supplied.
    static OleVariant NotSupplied() { return OleVariant(ErrorCode{DISP_E_PARAMNOTFOUND}); }

    TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
    bool IsEmpty() const { return VarType() == varEmpty; }
    // True for empty and for the not-supplied marker.
    bool IsMissing() const;
    HRESULT ErrorValue() const { return std::get<ErrorCode>(value_).code; }
    const WideString& OleStrValue() const { return std::get<WideString>(value_); }
    const IDispatchPtr& DispatchValue() const { return std::get<IDispatchPtr>(value_); }

private:
    struct ErrorCode {
        HRESULT code;
    };
    explicit OleVariant(ErrorCode code) : value_(code) {}
    std::variant<std::monostate, ErrorCode, int32_t, WideString, IDispatchPtr> value_;
};

// A one-dimensional array of variants with a lower bound.
class SafeArray {
public:
    SafeArray(int lowerBound, int count);
    int Dimensions() const { return 1; }
    int LowerBound() const { return lowerBound_; }
    int UpperBound() const { return lowerBound_ + static_cast<int>(elements_.size()) - 1; }
    // DISP_E_BADINDEX for an index outside the bounds.
    HRESULT PutElement(int index, OleVariant value);
    HRESULT GetElement(int index, OleVariant& value) const;
    // The element itself, without a copy; nullptr for an index outside the
    // bounds.
    const OleVariant* ElementAt(int index) const;

private:
    int lowerBound_;
    std::vector<OleVariant> elements_;
};
using SafeArrayPtr = std::unique_ptr<SafeArray>;

// A vector of count variants, indexed from lowerBound; all of them empty.
SafeArrayPtr SafeArrayCreateVector(int lowerBound, int count);

using DISPID = int32_t;

// An object reached by dispatch: its properties are read by number.
class IDispatch {
public:
    virtual ~IDispatch() = default;
    // DISP_E_MEMBERNOTFOUND for a number the object does not know.
    virtual HRESULT GetProperty(DISPID id, OleVariant& value) = 0;
};

// Asks object for interface I: S_OK and the reference, or E_NOINTERFACE and
// none.
template <class I>
HRESULT QueryInterface(const IDispatchPtr& object, std::shared_ptr<I>& result) {
    result = std::dynamic_pointer_cast<I>(object);
    return result ? S_OK : E_NOINTERFACE;
}
