/*
 * Holds the framework's own user-visible texts in nine languages and turns them into a string
 * table on demand. The texts sit in a constant array with one row for each message and one column
 * for each locale; the column numbers are given once, in kLocales, and position alone ties a text
 * to its language. BuildTable walks the rows, files each text under its message id and locale
 * number, and hands the collected entries to LStringTable::Create. GetFrameworkStringTable runs
 * that once and gives every caller a pointer to the same table, so a change to the array takes
 * effect only in a new build.
 */
#include "QSFramework/ControlBase/FrameworkStrings.h"

#include <cstdint>

namespace QS {

namespace {

// The column order of the rows below.
constexpr uint32_t kLocales[] = {9, 10, 7, 0x11, 0xC, 0x10, 0x12, 0x7C04, 4};
// Derived from the array, nine here, so the row type and the copying loop follow when a locale is
// added. The rows do not follow by themselves: a row with too few texts still compiles, and its
// missing ones at the end become null pointers. A new number in kLocales therefore needs a new
// text at the same position in every row.
constexpr size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);

// One message in all its languages. Both members are plain pointers to string literals, so a row
// owns nothing and needs no construction at run time. The texts carry no locale of their own:
// leaving one out in the middle moves every later translation one column to the left, into the
// wrong language, and the compiler does not object. One text too many is rejected. The UTF-8 rule
// holds only if the compiler also encodes ordinary literals as UTF-8, since they have no u8
// prefix.
struct Row {
    const char* id;
    // UTF-8, one per locale in kLocales order. Callers format the texts, so every
    // translation keeps the English text's placeholders in the same order.
    const char* texts[kLocaleCount];
};

// The order of the rows carries no meaning, since they are looked up by id once the table is
// built, but each id must be unique: a repeated one would overwrite the texts of the earlier row.
// Watch the commas, because adjacent literals are joined into one text. The long driver message
// relies on this to span two source lines, with the space kept at the end of the first part where
// the language needs one. A comma forgotten between two languages joins them in the same way and
// shifts the rest of the row. Ids are the contract with the callers; renaming one here breaks its
// lookups.
const Row kRows[] = {
    {"UNDO_IN_PROGRESS",
     {"Undo in progress...", "Deshaciendo...", "Rückgängig wird ausgeführt...", "元に戻しています...",
      "Annulation en cours...", "Annullamento in corso...", "실행 취소 진행 중...", "復原中...", "取消进行中..."}},
    // The French text ends in one ellipsis character where the others have three full stops.
    {"REDO_IN_PROGRESS",
     {"Redo in progress...", "Rehaciendo...", "Wiederholen wird ausgeführt...", "やり直しています...",
      "Rétablissement en cours\u2026", "Ripetizione in corso...", "재실행 진행 중...", "取消復原中...",
      "重做进行中..."}},
    // "%d" is the error code. Two spaces before the second sentence in every language.
    {"EXCEPTION_ID",
     {"The application has encountered Error ID %d.  Please contact Q-Sonde Technical Support.",
      "La aplicación devolvió un error. ID: %d.  Ponte en contacto con el soporte técnico de Q-Sonde.",
      "Der Fehler mit der ID %d ist aufgetreten.  Bitte kontaktieren Sie den Technischen Support von Q-Sonde.",
      "アプリケーションでエラーID %d が発生しました。  Q-Sonde テクニカル サポートにご連絡ください。",
      "L'application a rencontré l'erreur ID %d.  Veuillez contacter l'assistance technique de Q-Sonde.",
      "Si è verificato l'errore ID %d nell'applicazione.  Rivolgersi al servizio di assistenza tecnica di Q-Sonde.",
      "해당 어플리케이션에 오류 ID %d가 발생했습니다.  Q-Sonde 기술 지원에 연락하시기 바랍니다.",
      "應用程式發生錯誤 ID %d。  請聯絡 Q-Sonde 技術支援。", "该应用程序遇到错误 ID %d。  请联系 Q-Sonde 技术支持。"}},
    {"EDIT_CUT", {"Cut", "Cortar", "Ausschneiden", "切り取り", "Couper", "Taglia", "자르기", "剪下", "剪切"}},
    {"EDIT_COPY", {"Copy", "Copiar", "Kopieren", "コピー", "Copier", "Copia", "복사", "複製", "复制"}},
    {"EDIT_PASTE", {"Paste", "Pegar", "Einfügen", "貼り付け", "Coller", "Incolla", "붙여넣기", "貼上", "粘贴"}},
    {"EDIT_DELETE", {"Delete", "Eliminar", "Löschen", "削除", "Supprimer", "Elimina", "삭제", "刪除", "删除"}},
    {"STARTUP_ERROR",
     {"The application encountered problems during startup and will now close.",
      "La aplicación encontró problemas durante el inicio y se cerrará ahora.",
      "Beim Starten der Anwendung sind Probleme aufgetreten. Sie wird jetzt beendet.",
      "アプリケーションの起動中に問題が発生したため、終了します。",
      "L'application a rencontré des problèmes au démarrage et va maintenant se fermer.",
      "Si sono verificati problemi durante l'avvio dell'applicazione, che verrà ora chiusa.",
      "어플리케이션을 시작하는 동안 문제가 발생하여 지금 종료됩니다.", "應用程式在啟動期間發生問題，現在將關閉。",
      "应用程序在启动期间遇到问题，现在将关闭。"}},
    {"STARTUP_ERROR_CAPTION", {"Error", "Error", "Fehler", "エラー", "Erreur", "Errore", "오류", "錯誤", "错误"}},
    // The image reader's and writer's messages keep their bracketed function name and the
    // library calls they name untranslated; "%s" is the file's path.
    {"ERRORPNG_OPEN",
     {"[read_png_file] File %s could not be opened for reading",
      "[read_png_file] No se pudo abrir el archivo %s para lectura",
      "[read_png_file] Die Datei %s konnte nicht zum Lesen geöffnet werden",
      "[read_png_file] ファイル %s を読み取り用に開けませんでした",
      "[read_png_file] Le fichier %s n'a pas pu être ouvert en lecture",
      "[read_png_file] Impossibile aprire il file %s in lettura",
      "[read_png_file] 읽기용으로 파일 %s을(를) 열 수 없습니다", "[read_png_file] 無法開啟檔案 %s 以進行讀取",
      "[read_png_file] 无法打开文件 %s 进行读取"}},
    {"ERRORPNG_NOT_PNG",
     {"[read_png_file] File %s is not recognized as a PNG file",
      "[read_png_file] El archivo %s no se reconoce como archivo PNG",
      "[read_png_file] Die Datei %s wird nicht als PNG-Datei erkannt",
      "[read_png_file] ファイル %s は PNG ファイルとして認識されません",
      "[read_png_file] Le fichier %s n'est pas reconnu comme fichier PNG",
      "[read_png_file] Il file %s non è riconosciuto come file PNG",
      "[read_png_file] 파일 %s은(는) PNG 파일로 인식되지 않습니다", "[read_png_file] 無法將檔案 %s 識別為 PNG 檔案",
      "[read_png_file] 无法将文件 %s 识别为 PNG 文件"}},
    {"ERRORPNG_READ_STRUCT",
     {"[read_png_file] png_create_read_struct failed", "[read_png_file] png_create_read_struct falló",
      "[read_png_file] png_create_read_struct ist fehlgeschlagen",
      "[read_png_file] png_create_read_struct が失敗しました", "[read_png_file] png_create_read_struct a échoué",
      "[read_png_file] png_create_read_struct non riuscito",
      "[read_png_file] png_create_read_struct이(가) 실패했습니다", "[read_png_file] png_create_read_struct 失敗",
      "[read_png_file] png_create_read_struct 失败"}},
    {"ERRORPNG_INFO_STRUCT_READ",
     {"[read_png_file] png_create_info_struct failed", "[read_png_file] png_create_info_struct falló",
      "[read_png_file] png_create_info_struct ist fehlgeschlagen",
      "[read_png_file] png_create_info_struct が失敗しました", "[read_png_file] png_create_info_struct a échoué",
      "[read_png_file] png_create_info_struct non riuscito",
      "[read_png_file] png_create_info_struct이(가) 실패했습니다", "[read_png_file] png_create_info_struct 失敗",
      "[read_png_file] png_create_info_struct 失败"}},
    {"ERRORPNG_INIT_IO",
     {"[read_png_file] Error during init_io", "[read_png_file] Error durante init_io",
      "[read_png_file] Fehler bei init_io", "[read_png_file] init_io 中にエラーが発生しました",
      "[read_png_file] Erreur lors de init_io", "[read_png_file] Errore durante init_io",
      "[read_png_file] init_io 중 오류가 발생했습니다", "[read_png_file] init_io 期間發生錯誤",
      "[read_png_file] init_io 期间出错"}},
    {"ERRORPNG_READ_IMAGE",
     {"[read_png_file] Error during read_image", "[read_png_file] Error durante read_image",
      "[read_png_file] Fehler bei read_image", "[read_png_file] read_image 中にエラーが発生しました",
      "[read_png_file] Erreur lors de read_image", "[read_png_file] Errore durante read_image",
      "[read_png_file] read_image 중 오류가 발생했습니다", "[read_png_file] read_image 期間發生錯誤",
      "[read_png_file] read_image 期间出错"}},
    {"ERRORPNG_OPEN_FOR_WRITING",
     {"[write_png_file] File %s could not be opened for writing",
      "[write_png_file] No se pudo abrir el archivo %s para escritura",
      "[write_png_file] Die Datei %s konnte nicht zum Schreiben geöffnet werden",
      "[write_png_file] ファイル %s を書き込み用に開けませんでした",
      "[write_png_file] Le fichier %s n'a pas pu être ouvert en écriture",
      "[write_png_file] Impossibile aprire il file %s in scrittura",
      "[write_png_file] 쓰기용으로 파일 %s을(를) 열 수 없습니다", "[write_png_file] 無法開啟檔案 %s 以進行寫入",
      "[write_png_file] 无法打开文件 %s 进行写入"}},
    {"ERRORPNG_WRITE_STRUCT",
     {"[write_png_file] png_create_write_struct failed", "[write_png_file] png_create_write_struct falló",
      "[write_png_file] png_create_write_struct ist fehlgeschlagen",
      "[write_png_file] png_create_write_struct が失敗しました",
      "[write_png_file] png_create_write_struct a échoué", "[write_png_file] png_create_write_struct non riuscito",
      "[write_png_file] png_create_write_struct이(가) 실패했습니다", "[write_png_file] png_create_write_struct 失敗",
      "[write_png_file] png_create_write_struct 失败"}},
    {"ERRORPNG_INFO_STRUCT_WRITE",
     {"[write_png_file] png_create_info_struct failed", "[write_png_file] png_create_info_struct falló",
      "[write_png_file] png_create_info_struct ist fehlgeschlagen",
      "[write_png_file] png_create_info_struct が失敗しました", "[write_png_file] png_create_info_struct a échoué",
      "[write_png_file] png_create_info_struct non riuscito",
      "[write_png_file] png_create_info_struct이(가) 실패했습니다", "[write_png_file] png_create_info_struct 失敗",
      "[write_png_file] png_create_info_struct 失败"}},
    {"ERRORPNG_WRITE_HEADER",
     {"[write_png_file] Error during writing header", "[write_png_file] Error al escribir el encabezado",
      "[write_png_file] Fehler beim Schreiben des Headers", "[write_png_file] ヘッダーの書き込み中にエラーが発生しました",
      "[write_png_file] Erreur lors de l'écriture de l'en-tête",
      "[write_png_file] Errore durante la scrittura dell'intestazione",
      "[write_png_file] 헤더를 쓰는 중 오류가 발생했습니다", "[write_png_file] 寫入標頭時發生錯誤",
      "[write_png_file] 写入标头时出错"}},
    {"ERRORPNG_WRITE_BYTES",
     {"[write_png_file] Error during writing bytes", "[write_png_file] Error al escribir los bytes",
      "[write_png_file] Fehler beim Schreiben der Bytes", "[write_png_file] バイトの書き込み中にエラーが発生しました",
      "[write_png_file] Erreur lors de l'écriture des octets", "[write_png_file] Errore durante la scrittura dei byte",
      "[write_png_file] 바이트를 쓰는 중 오류가 발생했습니다", "[write_png_file] 寫入位元組時發生錯誤",
      "[write_png_file] 写入字节时出错"}},
    {"ERRORPNG_END_OF_WRITE",
     {"[write_png_file] Error during end of write", "[write_png_file] Error al finalizar la escritura",
      "[write_png_file] Fehler beim Abschließen des Schreibvorgangs",
      "[write_png_file] 書き込みの終了中にエラーが発生しました", "[write_png_file] Erreur lors de la fin de l'écriture",
      "[write_png_file] Errore durante il completamento della scrittura",
      "[write_png_file] 쓰기를 마치는 중 오류가 발생했습니다", "[write_png_file] 結束寫入時發生錯誤",
      "[write_png_file] 结束写入时出错"}},
    // The OpenGL renderer's failure texts: "%d" and "%s" are the error number and its
    // description.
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
    // The progress bar's remaining-time label; Spanish and French keep its words in
    // lower case, as in running text.
    {"HOURS_SINGULAR", {"Hour", "hora", "Stunde", "時間", "heure", "Ora", "시간", "小時", "小时"}},
    {"HOURS_PLURAL", {"Hours", "horas", "Stunden", "時間", "heures", "Ore", "시간", "小時", "小时"}},
    {"MINUTES_SINGULAR", {"Minute", "minuto", "Minute", "分", "minute", "Minuto", "분", "分鐘", "分钟"}},
    {"MINUTES_PLURAL", {"Minutes", "minutos", "Minuten", "分", "minutes", "Minuti", "분", "分鐘", "分钟"}},
    {"SECONDS_SINGULAR", {"Second", "segundo", "Sekunde", "秒", "seconde", "Secondo", "초", "秒", "秒"}},
    {"SECONDS_PLURAL", {"Seconds", "segundos", "Sekunden", "秒", "secondes", "Secondi", "초", "秒", "秒"}},
    {"REMAINING", {"Remaining", "restantes", "verbleibend", "残り", "restantes", "Rimanenti", "남은 시간", "剩餘", "剩余"}},
};

// Copies the constant rows into the map form that the string table is created from. It reads
// nothing but the two constant arrays above, so each call would give a table with the same
// contents; its only caller keeps the first result instead of paying for the conversion of every
// text again.
ConstRCPtr<LStringTable> BuildTable()
{
    // Collected in full before the table is created, because the table is handed out as a pointer
    // to const and is not added to here afterwards.
    LStringTable::EntryMap entries;
    // Goes over the whole array, so a new row needs no registration elsewhere: adding it to kRows
    // is enough for its id to appear in the table.
    for (const Row& row : kRows) {
        // The subscript creates an empty entry for a new id and returns the existing one for a
        // repeated id. Taking it by reference matters: the loop below then writes into the map
        // itself, where a copy would be filled and thrown away, leaving the entry without texts.
        LStringTable::Entry& entry = entries[WString(row.id)];
        // The same index picks the locale number and the text, which is what makes the column
        // order binding. For "EDIT_CUT", index 0 stores "Cut" under 9, index 1 "Cortar" under 10,
        // index 7 "剪下" under 0x7C04 and index 8 "剪切" under 4. The numbers in kLocales must differ
        // from each other, or a later column would replace an earlier one and one language would
        // be lost.
        for (size_t i = 0; i < kLocaleCount; ++i)
            entry.texts[kLocales[i]] = WString(row.texts[i]);
    }
    // The map is local and ends with this function, so from here on the texts live only in what
    // Create returns.
    return LStringTable::Create(entries);
}

} // namespace

// Callers share one table and get it as a pointer to const, so none of them can change a text for
// the others. The rows consist of constant pointers, which are in place before any code runs, so
// the function can also be called while statics of other source files are being initialised.
// Should building the table throw, the static stays uninitialised and the next call tries again.
ConstRCPtr<LStringTable> GetFrameworkStringTable()
{
    // Built on the first request, guarded by the static's initialisation; kept until exit.
    static const ConstRCPtr<LStringTable> table = BuildTable();
    // Returned by value: the caller gets its own counted reference to the shared table, not a copy
    // of the texts, and can hold it as long as it likes.
    return table;
}

} // namespace QS
