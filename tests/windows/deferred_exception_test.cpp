// A host that leaves its exception's texts to be filled in later
// (EXCEPINFO::pfnDeferredFillIn): the plug-in fills them in before it
// reports the exception.
#include <gtest/gtest.h>

#include <memory>

#include "host/auto_object.h"
#include "host/com/com_dispatch.h"
#include "platform/error.h"
#include "standin/com_server/single_interface_object.h"

namespace {

HRESULT STDMETHODCALLTYPE FillIn(EXCEPINFO* info) {
  info->bstrDescription = SysAllocString(L"Filled in later.\r\n");
  info->scode = E_FAIL;
  return S_OK;
}

// Every member exists (id 1); every invocation fails with a deferred
// exception, or with a full one when `deferred` is false.
class FailingHost final : public standin::com::SingleInterfaceObject<IDispatch, IID_IDispatch> {
 public:
  explicit FailingHost(bool deferred) : deferred_(deferred) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    ids[0] = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO* info, UINT*) override {
    *info = EXCEPINFO{};
    if (deferred_) {
      info->pfnDeferredFillIn = FillIn;
    } else {
      info->bstrSource = SysAllocString(L"VOK");
      info->bstrDescription = SysAllocString(L"Given at once...  ");
      info->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  }

 private:
  bool deferred_;
};

TEST(DeferredExceptionTest, TheDescriptionIsFilledInBeforeItIsReported) {
  const struct {
    bool deferred;
    const char* message;
  } cases[] = {{true, "Filled in later"}, {false, "Given at once"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto host = host::com::ComPtr<IDispatch>::Adopt(new FailingHost(c.deferred));
    host::AutoObject object(std::make_shared<host::com::ComDispatch>(host));
    try {
      object.read("Version");
      FAIL() << "no error";
    } catch (const platform::EOleException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
