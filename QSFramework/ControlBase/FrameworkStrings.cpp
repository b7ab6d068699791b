#include "QSFramework/ControlBase/FrameworkStrings.h"

#include <cstdint>

namespace QS {

namespace {

// The column order of the rows below.
constexpr uint32_t kLocales[] = {9, 10, 7, 0x11, 0xC, 0x10, 0x12, 0x7C04, 4};
constexpr size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);

struct Row {
    const char* id;
    // UTF-8, one per locale in kLocales order. The "%d" and "%s" of a message stand for
    // the error number and its description, in that order in every language.
    const char* texts[kLocaleCount];
};

const Row kRows[] = {
    {"GL_ERROR_CAPTION",
     {"OpenGL Error", "Error OpenGL", "OpenGL-Fehler", "OpenGLエラー", "Erreur OpenGL", "Errore OpenGL", "OpenGL 오류",
      "OpenGL 錯誤", "OpenGL 错误"}},
    {"GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
     {"wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") falló con el error %d: %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") ist mit Fehler %d fehlgeschlagen: %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") がエラー %d で失敗しました: %s。",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") a échoué avec l'erreur %d : %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") non riuscito con errore %d: %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\")이(가) 오류 %d(으)로 실패했습니다: %s.",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") 失敗，錯誤 %d：%s。",
      "wglGetProcAddress(\"wglGetExtensionsStringARB\") 失败，错误 %d：%s。"}},
    {"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT",
     {"wglMakeCurrent failed with error %d: %s.", "wglMakeCurrent falló con el error %d: %s.",
      "wglMakeCurrent ist mit Fehler %d fehlgeschlagen: %s.", "wglMakeCurrent がエラー %d で失敗しました: %s。",
      "wglMakeCurrent a échoué avec l'erreur %d : %s.", "wglMakeCurrent non riuscito con errore %d: %s.",
      "wglMakeCurrent이(가) 오류 %d(으)로 실패했습니다: %s.", "wglMakeCurrent 失敗，錯誤 %d：%s。",
      "wglMakeCurrent 失败，错误 %d：%s。"}},
    {"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT",
     {"SetPixelFormat failed.", "SetPixelFormat falló.", "SetPixelFormat ist fehlgeschlagen.",
      "SetPixelFormat が失敗しました。", "SetPixelFormat a échoué.", "SetPixelFormat non riuscito.",
      "SetPixelFormat이(가) 실패했습니다.", "SetPixelFormat 失敗。", "SetPixelFormat 失败。"}},
    {"GL_ERROR_MESSAGE_CREATE_CONTEXT",
     {"wglCreateContext failed.", "wglCreateContext falló.", "wglCreateContext ist fehlgeschlagen.",
      "wglCreateContext が失敗しました。", "wglCreateContext a échoué.", "wglCreateContext non riuscito.",
      "wglCreateContext이(가) 실패했습니다.", "wglCreateContext 失敗。", "wglCreateContext 失败。"}},
    {"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT",
     {"ChoosePixelFormat failed.", "ChoosePixelFormat falló.", "ChoosePixelFormat ist fehlgeschlagen.",
      "ChoosePixelFormat が失敗しました。", "ChoosePixelFormat a échoué.", "ChoosePixelFormat non riuscito.",
      "ChoosePixelFormat이(가) 실패했습니다.", "ChoosePixelFormat 失敗。", "ChoosePixelFormat 失败。"}},
    {"GL_ERROR_UPDATE_DRIVER",
     {"Updating your video card driver, with the latest driver from the manufacturer of your video card, may solve "
      "this issue.",
      "Actualizar el controlador de su tarjeta de vídeo con el controlador más reciente del fabricante de la tarjeta "
      "puede solucionar este problema.",
      "Eine Aktualisierung des Grafikkartentreibers auf den neuesten Treiber des Herstellers Ihrer Grafikkarte kann "
      "dieses Problem beheben.",
      "ビデオ カードの製造元から最新のドライバーを入手してビデオ カード ドライバーを更新すると、この問題が解決する"
      "場合があります。",
      "La mise à jour du pilote de votre carte vidéo avec le dernier pilote du fabricant de votre carte vidéo peut "
      "résoudre ce problème.",
      "L'aggiornamento del driver della scheda video con il driver più recente del produttore della scheda video "
      "potrebbe risolvere il problema.",
      "비디오 카드 제조업체의 최신 드라이버로 비디오 카드 드라이버를 업데이트하면 이 문제가 해결될 수 있습니다.",
      "使用顯示卡製造商提供的最新驅動程式更新您的顯示卡驅動程式，可能會解決此問題。",
      "使用显卡制造商提供的最新驱动程序更新您的显卡驱动程序，可能会解决此问题。"}},
};

ConstRCPtr<LStringTable> BuildTable()
{
    LStringTable::EntryMap entries;
    for (const Row& row : kRows) {
        LStringTable::Entry& entry = entries[WString(row.id)];
        for (size_t i = 0; i < kLocaleCount; ++i)
            entry.texts[kLocales[i]] = WString(row.texts[i]);
    }
    return LStringTable::Create(entries);
}

} // namespace

ConstRCPtr<LStringTable> GetFrameworkStringTable()
{
    // Built on the first request, guarded by the static's initialisation; kept until exit.
    static const ConstRCPtr<LStringTable> table = BuildTable();
    return table;
}

} // namespace QS
