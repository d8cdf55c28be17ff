// Our WebView2 declarations against the published ABI: every interface that
// the published ABI lists (our ABI notes) carries its published IID. A
// wrong IID makes a real runtime refuse the interface (QueryInterface) or
// our handler, which Wine cannot show.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/webview2/webview2_api.h"

namespace velmor::wine_test {
namespace {

using namespace shell::webview2;

// One row of the table below: an interface's name, the IID our header declares for it, and the IID
// it is expected to have. The members are filled by position, so their order here must match the
// order in the rows. The two IIDs have different types on purpose: one is the binary value the
// program uses, the other is text that can be compared by eye with the published form.
struct IidCase {
  // Used only as the message of a failed comparison. It is typed by hand beside the interface's
  // iid and the compiler does not tie the two together, so a copied row needs both changed, or a
  // failure names the wrong interface.
  const char* name;
  // A copy of the interface's own iid constant, not a second spelling of it. The test therefore
  // follows the header: a digit changed there reaches this field with the next build, while the
  // published text stays as it was and the comparison fails.
  IID declared;
  // Must be written just as StringFromGUID2 writes it: braces, hyphens and upper-case hex digits.
  // The comparison is by character, so the same IID in lower case or without its braces would
  // count as a mismatch. Points at a string literal, so nothing has to be freed.
  const wchar_t* published;
};

// Turns an IID into the registry form used in the table. The first three groups are the IID's
// integer fields and the last two are its eight trailing bytes in order. For ICoreWebView2, Data1
// 0x76ECEACB, Data2 0x0462 and Data3 0x4D94 give 76ECEACB-0462-4D94, then the bytes AC 83 give the
// fourth group and 42 3A 67 93 77 5E the fifth. Returning a std::wstring also matters to the
// caller: two plain wchar_t pointers would be compared by address, not by content.
std::wstring text_of(const IID& iid) {
  // The text is 32 hex digits, 4 hyphens and 2 braces, 38 characters, and the terminating null
  // makes 39. The buffer of 40 therefore holds it with one to spare. Below 39 the conversion would
  // fail and write no usable text.
  wchar_t text[40] = {};
  // StringFromGUID2 returns the number of characters written, including the null, or 0 when the
  // buffer is too small. A failure becomes an empty string, which equals no row's text because
  // each of those starts with a brace, so it shows up as a failed row and cannot pass unnoticed.
  // The 40 is the buffer's length in characters, not bytes, and must change together with the
  // array.
  return StringFromGUID2(iid, text, 40) > 0 ? std::wstring(text) : std::wstring();
}

TEST(WebView2Declarations, EveryInterfaceHasItsPublishedIid) {
  // The array's length comes from its rows, so adding one needs no count changed, and their order
  // has no effect on the result. Only interfaces listed here are compared: a new declaration in
  // webview2_api.h needs its own row. The last two rows expect the IID of IUnknown, so giving
  // either of those handlers an IID of its own means changing its row too. They also share one
  // value, which is fine because rows are not checked against each other.
  const IidCase cases[] = {
      IidCase{"ICoreWebView2", ICoreWebView2::iid, L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
      IidCase{"ICoreWebView2Settings", ICoreWebView2Settings::iid, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
      IidCase{"ICoreWebView2Controller", ICoreWebView2Controller::iid, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
      IidCase{"ICoreWebView2Environment", ICoreWebView2Environment::iid, L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
      IidCase{"ICoreWebView2_2", ICoreWebView2_2::iid, L"{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}"},
      IidCase{"ICoreWebView2_3", ICoreWebView2_3::iid, L"{A0D6DF20-3B92-416D-AA0C-437A9C727857}"},
      IidCase{"ICoreWebView2_4", ICoreWebView2_4::iid, L"{20D02D59-6DF2-42DC-BD06-F98A694B1302}"},
      IidCase{"ICoreWebView2_5", ICoreWebView2_5::iid, L"{BEDB11B8-D63C-11EB-B8BC-0242AC130003}"},
      IidCase{"ICoreWebView2_6", ICoreWebView2_6::iid, L"{499AADAC-D92C-4589-8A75-111BFC167795}"},
      IidCase{"ICoreWebView2_7", ICoreWebView2_7::iid, L"{79C24D83-09A3-45AE-9418-487F32A58740}"},
      IidCase{"ICoreWebView2_8", ICoreWebView2_8::iid, L"{E9632730-6E1E-43AB-B7B8-7B2C9E62E094}"},
      IidCase{"ICoreWebView2_9", ICoreWebView2_9::iid, L"{4D7B2EAB-9FDC-468D-B998-A9260B5ED651}"},
      IidCase{"ICoreWebView2_10", ICoreWebView2_10::iid, L"{B1690564-6F5A-4983-8E48-31D1143FECDB}"},
      IidCase{"ICoreWebView2_11", ICoreWebView2_11::iid, L"{0BE78E56-C193-4051-B943-23B460C08BDB}"},
      IidCase{"ICoreWebView2_12", ICoreWebView2_12::iid, L"{35D69927-BCFA-4566-9349-6B3E0D154CAC}"},
      IidCase{"ICoreWebView2_13", ICoreWebView2_13::iid, L"{F75F09A8-667E-4983-88D6-C8773F315E84}"},
      IidCase{"ICoreWebView2_14", ICoreWebView2_14::iid, L"{6DAA4F10-4A90-4753-8898-77C5DF534165}"},
      IidCase{"ICoreWebView2Settings2", ICoreWebView2Settings2::iid, L"{EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A}"},
      IidCase{"ICoreWebView2Settings3", ICoreWebView2Settings3::iid, L"{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
      IidCase{"ICoreWebView2Settings4", ICoreWebView2Settings4::iid, L"{CB56846C-4168-4D53-B04F-03B6D6796FF2}"},
      IidCase{"ICoreWebView2Settings5", ICoreWebView2Settings5::iid, L"{183E7052-1D03-43A0-AB99-98E043B66B39}"},
      IidCase{"ICoreWebView2Settings6", ICoreWebView2Settings6::iid, L"{11CB3ACD-9BC8-43B8-83BF-F40753714F87}"},
      IidCase{"ICoreWebView2NewWindowRequestedEventHandler", ICoreWebView2NewWindowRequestedEventHandler::iid, L"{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
      IidCase{"ICoreWebView2NewWindowRequestedEventArgs", ICoreWebView2NewWindowRequestedEventArgs::iid, L"{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
      IidCase{"ICoreWebView2NewWindowRequestedEventArgs2", ICoreWebView2NewWindowRequestedEventArgs2::iid, L"{BBC7BAED-74C6-4C92-B63A-7F5AEAE03DE3}"},
      IidCase{"ICoreWebView2WindowFeatures", ICoreWebView2WindowFeatures::iid, L"{5EAF559F-B46E-4397-8860-E422F287FF1E}"},
      IidCase{"ICoreWebView2Deferral", ICoreWebView2Deferral::iid, L"{C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0}"},
      IidCase{"ICoreWebView2FrameInfo", ICoreWebView2FrameInfo::iid, L"{DA86B8A1-BDF3-4F11-9955-528CEFA59727}"},
      IidCase{"ICoreWebView2ProcessFailedEventHandler", ICoreWebView2ProcessFailedEventHandler::iid, L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
      IidCase{"ICoreWebView2ProcessFailedEventArgs", ICoreWebView2ProcessFailedEventArgs::iid, L"{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
      IidCase{"ICoreWebView2ProcessFailedEventArgs2", ICoreWebView2ProcessFailedEventArgs2::iid, L"{4DAB9422-46FA-4C3E-A5D2-41D2071D3680}"},
      IidCase{"ICoreWebView2PermissionRequestedEventHandler", ICoreWebView2PermissionRequestedEventHandler::iid, L"{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}"},
      IidCase{"ICoreWebView2PermissionRequestedEventArgs", ICoreWebView2PermissionRequestedEventArgs::iid, L"{973AE2EF-FF18-4894-8FB2-3C758F046810}"},
      IidCase{"ICoreWebView2PermissionRequestedEventArgs2", ICoreWebView2PermissionRequestedEventArgs2::iid, L"{74D7127F-9DE6-4200-8734-42D6FB4FF741}"},
      IidCase{"ICoreWebView2PermissionRequestedEventArgs3", ICoreWebView2PermissionRequestedEventArgs3::iid, L"{E61670BC-3DCE-4177-86D2-C629AE3CB6AC}"},
      IidCase{"ICoreWebView2DownloadStartingEventHandler", ICoreWebView2DownloadStartingEventHandler::iid, L"{EFEDC989-C396-41CA-83F7-07F845A55724}"},
      IidCase{"ICoreWebView2DownloadStartingEventArgs", ICoreWebView2DownloadStartingEventArgs::iid, L"{E99BBE21-43E9-4544-A732-282764EAFA60}"},
      IidCase{"ICoreWebView2DownloadOperation", ICoreWebView2DownloadOperation::iid, L"{3D6B6CF2-AFE1-44C7-A995-C65117714336}"},
      IidCase{"ICoreWebView2ScriptDialogOpeningEventHandler", ICoreWebView2ScriptDialogOpeningEventHandler::iid, L"{EF381BF9-AFA8-4E37-91C4-8AC48524BDFB}"},
      IidCase{"ICoreWebView2ScriptDialogOpeningEventArgs", ICoreWebView2ScriptDialogOpeningEventArgs::iid, L"{7390BB70-ABE0-4843-9529-F143B31B03D6}"},
      IidCase{"ICoreWebView2ContextMenuRequestedEventHandler", ICoreWebView2ContextMenuRequestedEventHandler::iid, L"{04D3FE1D-AB87-42FB-A898-DA241D35B63C}"},
      IidCase{"ICoreWebView2ContextMenuRequestedEventArgs", ICoreWebView2ContextMenuRequestedEventArgs::iid, L"{A1D309EE-C03F-11EB-8529-0242AC130003}"},
      IidCase{"ICoreWebView2ContextMenuItemCollection", ICoreWebView2ContextMenuItemCollection::iid, L"{F562A2F5-C415-45CF-B909-D4B7C1E276D3}"},
      IidCase{"ICoreWebView2ContextMenuItem", ICoreWebView2ContextMenuItem::iid, L"{7AED49E3-A93F-497A-811C-749C6B6B6C65}"},
      IidCase{"ICoreWebView2ContextMenuTarget", ICoreWebView2ContextMenuTarget::iid, L"{B8611D99-EED6-4F3F-902C-A198502AD472}"},
      IidCase{"ICoreWebView2ServerCertificateErrorDetectedEventHandler", ICoreWebView2ServerCertificateErrorDetectedEventHandler::iid, L"{969B3A26-D85E-4795-8199-FEF57344DA22}"},
      IidCase{"ICoreWebView2ServerCertificateErrorDetectedEventArgs", ICoreWebView2ServerCertificateErrorDetectedEventArgs::iid, L"{012193ED-7C13-48FF-969D-A84C1F432A14}"},
      IidCase{"ICoreWebView2BasicAuthenticationRequestedEventHandler", ICoreWebView2BasicAuthenticationRequestedEventHandler::iid, L"{58B4D6C2-18D4-497E-B39B-9A96533FA278}"},
      IidCase{"ICoreWebView2BasicAuthenticationRequestedEventArgs", ICoreWebView2BasicAuthenticationRequestedEventArgs::iid, L"{EF05516F-D897-4F9E-B672-D8E2307A3FB0}"},
      IidCase{"ICoreWebView2BasicAuthenticationResponse", ICoreWebView2BasicAuthenticationResponse::iid, L"{07023F7D-2D77-4D67-9040-6E7D428C6A40}"},
      IidCase{"ICoreWebView2WebResourceRequestedEventHandler", ICoreWebView2WebResourceRequestedEventHandler::iid, L"{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
      IidCase{"ICoreWebView2WebResourceRequestedEventArgs", ICoreWebView2WebResourceRequestedEventArgs::iid, L"{453E667F-12C7-49D4-BE6D-DDBE7956F57A}"},
      IidCase{"ICoreWebView2WebResourceRequest", ICoreWebView2WebResourceRequest::iid, L"{97055CD4-512C-4264-8B5F-E3F446CEA6A5}"},
      IidCase{"ICoreWebView2HttpRequestHeaders", ICoreWebView2HttpRequestHeaders::iid, L"{E86CAC0E-5523-465C-B536-8FB9FC8C8C60}"},
      IidCase{"ICoreWebView2AcceleratorKeyPressedEventHandler", ICoreWebView2AcceleratorKeyPressedEventHandler::iid, L"{B29C7E28-FA79-41A8-8E44-65811C76DCB2}"},
      IidCase{"ICoreWebView2AcceleratorKeyPressedEventArgs", ICoreWebView2AcceleratorKeyPressedEventArgs::iid, L"{9F760F8A-FB79-42BE-9990-7B56900FA9C7}"},
      IidCase{"ICoreWebView2_18", ICoreWebView2_18::iid, L"{7A626017-28BE-49B2-B865-3BA2B3522D90}"},
      IidCase{"ICoreWebView2LaunchingExternalUriSchemeEventHandler", ICoreWebView2LaunchingExternalUriSchemeEventHandler::iid, L"{74F712E0-8165-43A9-A13F-0CCE597E75DF}"},
      IidCase{"ICoreWebView2LaunchingExternalUriSchemeEventArgs", ICoreWebView2LaunchingExternalUriSchemeEventArgs::iid, L"{07D1A6C3-7175-4BA1-9306-E593CA07E46C}"},
      IidCase{"ICoreWebView2NewWindowRequestedEventArgs3", ICoreWebView2NewWindowRequestedEventArgs3::iid, L"{842BED3C-6AD6-4DD9-B938-28C96667AD66}"},
      IidCase{"ICoreWebView2_15", ICoreWebView2_15::iid, L"{517B2D1D-7DAE-4A66-A4F4-10352FFB9518}"},
      IidCase{"ICoreWebView2_16", ICoreWebView2_16::iid, L"{0EB34DC9-9F91-41E1-8639-95CD5943906B}"},
      IidCase{"ICoreWebView2_17", ICoreWebView2_17::iid, L"{702E75D4-FD44-434D-9D70-1A68A6B1192A}"},
      IidCase{"ICoreWebView2ClientCertificateRequestedEventArgs", ICoreWebView2ClientCertificateRequestedEventArgs::iid, L"{BC59DB28-BCC3-11EB-8529-0242AC130003}"},
      IidCase{"ICoreWebView2ClientCertificateRequestedEventHandler", ICoreWebView2ClientCertificateRequestedEventHandler::iid, L"{D7175BA2-BCC3-11EB-8529-0242AC130003}"},
      IidCase{"ICoreWebView2Environment2", ICoreWebView2Environment2::iid, L"{41F3632B-5EF4-404F-AD82-2D606C5A9A21}"},
      IidCase{"ICoreWebView2Environment5", ICoreWebView2Environment5::iid, L"{319E423D-E0D7-4B8D-9254-AE9475DE9B17}"},
      IidCase{"ICoreWebView2BrowserProcessExitedEventHandler", ICoreWebView2BrowserProcessExitedEventHandler::iid, L"{FA504257-A216-4911-A860-FE8825712861}"},
      IidCase{"ICoreWebView2BrowserProcessExitedEventArgs", ICoreWebView2BrowserProcessExitedEventArgs::iid, L"{1F00663F-AF8C-4782-9CDD-DD01C52E34CB}"},
      // Not in our notes: our handlers answer for IUnknown only.
      IidCase{"ICoreWebView2NewBrowserVersionAvailableEventHandler", ICoreWebView2NewBrowserVersionAvailableEventHandler::iid, L"{00000000-0000-0000-C000-000000000046}"},
      IidCase{"ICoreWebView2ContainsFullScreenElementChangedEventHandler", ICoreWebView2ContainsFullScreenElementChangedEventHandler::iid, L"{00000000-0000-0000-C000-000000000046}"},
  };
  // EXPECT_EQ, not ASSERT_EQ, so the loop goes on after a mismatch and one run names every wrong
  // interface, with both texts printed. The whole string has to match: the client certificate
  // event's arguments and its handler differ only in their first group, BC59DB28 against D7175BA2,
  // and share the rest, BCC3-11EB-8529-0242AC130003. Swapping those two in the header would fail
  // both rows.
  for (const IidCase& c : cases) EXPECT_EQ(text_of(c.declared), c.published) << c.name;
}

}  // namespace
}  // namespace velmor::wine_test
