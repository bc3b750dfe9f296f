// The host's fixed texts are Chinese on the wire; the page shows them in the
// interface language. A template's {detail} is the underlying system's own
// text (itself translated when it is one of the host's texts), {fmt} a format
// name, {n}, {w}, {h} and {max} numbers; a text the table doesn't know is
// shown as it comes.
import { i18n } from '.'

export type LanguageCode = 'de' | 'en' | 'fr' | 'it' | 'ja' | 'ko' | 'ru' | 'zh-CN' | 'zh-TW'

export type HostTextEntry = Record<LanguageCode, string>

// The zh-CN text is the host's own, template and all.
export const hostTexts: HostTextEntry[] = [
  {
    'zh-CN': '不支持的文件格式',
    en: 'Unsupported file format',
    de: 'Nicht unterstütztes Dateiformat',
    fr: 'Format de fichier non pris en charge',
    it: 'Formato di file non supportato',
    ja: 'サポートされていないファイル形式です',
    ko: '지원하지 않는 파일 형식입니다',
    ru: 'Неподдерживаемый формат файла',
    'zh-TW': '不支援的檔案格式',
  },
  {
    'zh-CN': '无法识别文件扩展名',
    en: 'Unrecognized file extension',
    de: 'Unbekannte Dateiendung',
    fr: 'Extension de fichier non reconnue',
    it: 'Estensione del file non riconosciuta',
    ja: 'ファイルの拡張子を認識できません',
    ko: '파일 확장자를 인식할 수 없습니다',
    ru: 'Не удалось определить расширение файла',
    'zh-TW': '無法識別副檔名',
  },
  {
    'zh-CN': '无法创建缩略图',
    en: 'Could not create the thumbnail',
    de: 'Miniaturansicht konnte nicht erstellt werden',
    fr: 'Impossible de créer la miniature',
    it: 'Impossibile creare la miniatura',
    ja: 'サムネイルを作成できません',
    ko: '썸네일을 만들 수 없습니다',
    ru: 'Не удалось создать миниатюру',
    'zh-TW': '無法建立縮圖',
  },
  {
    'zh-CN': '无法获取图片尺寸',
    en: 'Could not get the image size',
    de: 'Bildgröße konnte nicht ermittelt werden',
    fr: "Impossible d'obtenir la taille de l'image",
    it: "Impossibile ottenere le dimensioni dell'immagine",
    ja: '画像サイズを取得できません',
    ko: '이미지 크기를 가져올 수 없습니다',
    ru: 'Не удалось получить размер изображения',
    'zh-TW': '無法取得圖片尺寸',
  },
  {
    'zh-CN': '当前系统不支持该功能',
    en: 'This feature is not supported on this system',
    de: 'Diese Funktion wird auf diesem System nicht unterstützt',
    fr: "Cette fonction n'est pas prise en charge sur ce système",
    it: 'Questa funzione non è supportata su questo sistema',
    ja: 'この機能は現在のシステムではサポートされていません',
    ko: '현재 시스템에서는 이 기능을 지원하지 않습니다',
    ru: 'Эта функция не поддерживается в данной системе',
    'zh-TW': '目前的系統不支援此功能',
  },
  {
    'zh-CN': 'RAW 文件中未找到预览图',
    en: 'No preview image found in the RAW file',
    de: 'Kein Vorschaubild in der RAW-Datei gefunden',
    fr: "Aucune image d'aperçu trouvée dans le fichier RAW",
    it: 'Nessuna immagine di anteprima trovata nel file RAW',
    ja: 'RAW ファイルにプレビュー画像が見つかりません',
    ko: 'RAW 파일에서 미리 보기 이미지를 찾을 수 없습니다',
    ru: 'В файле RAW не найдено изображение предпросмотра',
    'zh-TW': 'RAW 檔案中找不到預覽圖',
  },
  {
    'zh-CN': 'ICNS 文件中未找到图标',
    en: 'No icon found in the ICNS file',
    de: 'Keine Symbole in der ICNS-Datei gefunden',
    fr: 'Aucune icône trouvée dans le fichier ICNS',
    it: 'Nessuna icona trovata nel file ICNS',
    ja: 'ICNS ファイルにアイコンが見つかりません',
    ko: 'ICNS 파일에서 아이콘을 찾을 수 없습니다',
    ru: 'В файле ICNS не найдено значков',
    'zh-TW': 'ICNS 檔案中找不到圖示',
  },
  {
    'zh-CN': '文件在读取过程中被修改',
    en: 'The file changed while it was being read',
    de: 'Die Datei wurde während des Lesens geändert',
    fr: 'Le fichier a été modifié pendant sa lecture',
    it: 'Il file è stato modificato durante la lettura',
    ja: '読み込み中にファイルが変更されました',
    ko: '읽는 도중 파일이 변경되었습니다',
    ru: 'Файл изменился во время чтения',
    'zh-TW': '檔案在讀取過程中被修改',
  },
  {
    'zh-CN': '路径不是有效的 UTF-8 文本',
    en: 'The path is not valid UTF-8 text',
    de: 'Der Pfad ist kein gültiger UTF-8-Text',
    fr: "Le chemin n'est pas un texte UTF-8 valide",
    it: 'Il percorso non è un testo UTF-8 valido',
    ja: 'パスが有効な UTF-8 テキストではありません',
    ko: '경로가 올바른 UTF-8 텍스트가 아닙니다',
    ru: 'Путь не является допустимым текстом UTF-8',
    'zh-TW': '路徑不是有效的 UTF-8 文字',
  },
  {
    'zh-CN': '设置文本不是有效的 UTF-8',
    en: 'The settings text is not valid UTF-8',
    de: 'Der Einstellungstext ist kein gültiges UTF-8',
    fr: "Le texte des réglages n'est pas de l'UTF-8 valide",
    it: 'Il testo delle impostazioni non è UTF-8 valido',
    ja: '設定のテキストが有効な UTF-8 ではありません',
    ko: '설정 텍스트가 올바른 UTF-8이 아닙니다',
    ru: 'Текст настроек не является допустимым UTF-8',
    'zh-TW': '設定文字不是有效的 UTF-8',
  },
  {
    'zh-CN': '找不到应用数据目录',
    en: 'The application data folder was not found',
    de: 'Der Anwendungsdatenordner wurde nicht gefunden',
    fr: "Dossier des données de l'application introuvable",
    it: "Cartella dei dati dell'applicazione non trovata",
    ja: 'アプリケーションデータのフォルダーが見つかりません',
    ko: '애플리케이션 데이터 폴더를 찾을 수 없습니다',
    ru: 'Папка данных приложения не найдена',
    'zh-TW': '找不到應用程式資料目錄',
  },
  {
    'zh-CN': '该路径不是缩略图缓存目录',
    en: 'This path is not the thumbnail cache folder',
    de: 'Dieser Pfad ist nicht der Ordner des Miniaturansichten-Caches',
    fr: "Ce chemin n'est pas le dossier du cache des miniatures",
    it: 'Questo percorso non è la cartella della cache delle miniature',
    ja: 'このパスはサムネイルキャッシュのフォルダーではありません',
    ko: '이 경로는 썸네일 캐시 폴더가 아닙니다',
    ru: 'Этот путь не является папкой кэша миниатюр',
    'zh-TW': '此路徑不是縮圖快取目錄',
  },
  {
    'zh-CN': '未知错误',
    en: 'Unknown error',
    de: 'Unbekannter Fehler',
    fr: 'Erreur inconnue',
    it: 'Errore sconosciuto',
    ja: '不明なエラー',
    ko: '알 수 없는 오류',
    ru: 'Неизвестная ошибка',
    'zh-TW': '未知錯誤',
  },
  {
    'zh-CN': '执行命令失败: {detail}',
    en: 'Command failed: {detail}',
    de: 'Befehl fehlgeschlagen: {detail}',
    fr: 'Échec de la commande : {detail}',
    it: 'Comando non riuscito: {detail}',
    ja: 'コマンドの実行に失敗しました: {detail}',
    ko: '명령 실행 실패: {detail}',
    ru: 'Не удалось выполнить команду: {detail}',
    'zh-TW': '執行命令失敗: {detail}',
  },
  {
    'zh-CN': '操作失败: {detail}',
    en: 'Operation failed: {detail}',
    de: 'Vorgang fehlgeschlagen: {detail}',
    fr: "Échec de l'opération : {detail}",
    it: 'Operazione non riuscita: {detail}',
    ja: '操作に失敗しました: {detail}',
    ko: '작업 실패: {detail}',
    ru: 'Операция не выполнена: {detail}',
    'zh-TW': '操作失敗: {detail}',
  },
  {
    'zh-CN': '创建目录失败: {detail}',
    en: 'Could not create the folder: {detail}',
    de: 'Ordner konnte nicht erstellt werden: {detail}',
    fr: 'Impossible de créer le dossier : {detail}',
    it: 'Impossibile creare la cartella: {detail}',
    ja: 'フォルダーを作成できません: {detail}',
    ko: '폴더를 만들 수 없습니다: {detail}',
    ru: 'Не удалось создать папку: {detail}',
    'zh-TW': '建立目錄失敗: {detail}',
  },
  {
    'zh-CN': '窗口不存在: {detail}',
    en: 'No such window: {detail}',
    de: 'Fenster nicht vorhanden: {detail}',
    fr: 'Fenêtre introuvable : {detail}',
    it: 'Finestra inesistente: {detail}',
    ja: 'ウィンドウが存在しません: {detail}',
    ko: '창이 없습니다: {detail}',
    ru: 'Окно не найдено: {detail}',
    'zh-TW': '視窗不存在: {detail}',
  },
  {
    'zh-CN': '{fmt} 读取失败: {detail}',
    en: 'Could not read the {fmt} file: {detail}',
    de: '{fmt}-Datei konnte nicht gelesen werden: {detail}',
    fr: 'Impossible de lire le fichier {fmt} : {detail}',
    it: 'Impossibile leggere il file {fmt}: {detail}',
    ja: '{fmt} の読み込みに失敗しました: {detail}',
    ko: '{fmt} 읽기 실패: {detail}',
    ru: 'Не удалось прочитать файл {fmt}: {detail}',
    'zh-TW': '{fmt} 讀取失敗: {detail}',
  },
  {
    'zh-CN': '{fmt} 编码失败: {detail}',
    en: 'Could not encode the {fmt} image: {detail}',
    de: '{fmt}-Kodierung fehlgeschlagen: {detail}',
    fr: "Échec de l'encodage {fmt} : {detail}",
    it: 'Codifica {fmt} non riuscita: {detail}',
    ja: '{fmt} のエンコードに失敗しました: {detail}',
    ko: '{fmt} 인코딩 실패: {detail}',
    ru: 'Не удалось закодировать {fmt}: {detail}',
    'zh-TW': '{fmt} 編碼失敗: {detail}',
  },
  {
    'zh-CN': '色彩空间转换失败: {detail}',
    en: 'Color space conversion failed: {detail}',
    de: 'Farbraumkonvertierung fehlgeschlagen: {detail}',
    fr: "Échec de la conversion de l'espace colorimétrique : {detail}",
    it: 'Conversione dello spazio colore non riuscita: {detail}',
    ja: '色空間の変換に失敗しました: {detail}',
    ko: '색 공간 변환 실패: {detail}',
    ru: 'Не удалось преобразовать цветовое пространство: {detail}',
    'zh-TW': '色彩空間轉換失敗: {detail}',
  },
  {
    'zh-CN': '设置质量失败: {detail}',
    en: 'Could not set the quality: {detail}',
    de: 'Qualität konnte nicht festgelegt werden: {detail}',
    fr: 'Impossible de définir la qualité : {detail}',
    it: 'Impossibile impostare la qualità: {detail}',
    ja: '品質を設定できません: {detail}',
    ko: '품질을 설정할 수 없습니다: {detail}',
    ru: 'Не удалось задать качество: {detail}',
    'zh-TW': '設定品質失敗: {detail}',
  },
  {
    'zh-CN': '设置像素颜色失败: {detail}',
    en: 'Could not set the pixel color: {detail}',
    de: 'Pixelfarbe konnte nicht festgelegt werden: {detail}',
    fr: 'Impossible de définir la couleur des pixels : {detail}',
    it: 'Impossibile impostare il colore dei pixel: {detail}',
    ja: 'ピクセルの色を設定できません: {detail}',
    ko: '픽셀 색상을 설정할 수 없습니다: {detail}',
    ru: 'Не удалось задать цвет пикселя: {detail}',
    'zh-TW': '設定像素顏色失敗: {detail}',
  },
  {
    'zh-CN': '创建空白图像失败: {detail}',
    en: 'Could not create a blank image: {detail}',
    de: 'Leeres Bild konnte nicht erstellt werden: {detail}',
    fr: 'Impossible de créer une image vide : {detail}',
    it: "Impossibile creare un'immagine vuota: {detail}",
    ja: '空白の画像を作成できません: {detail}',
    ko: '빈 이미지를 만들 수 없습니다: {detail}',
    ru: 'Не удалось создать пустое изображение: {detail}',
    'zh-TW': '建立空白影像失敗: {detail}',
  },
  {
    'zh-CN': '导入像素失败: {detail}',
    en: 'Could not import the pixels: {detail}',
    de: 'Pixel konnten nicht importiert werden: {detail}',
    fr: "Impossible d'importer les pixels : {detail}",
    it: 'Impossibile importare i pixel: {detail}',
    ja: 'ピクセルを取り込めません: {detail}',
    ko: '픽셀을 가져올 수 없습니다: {detail}',
    ru: 'Не удалось импортировать пиксели: {detail}',
    'zh-TW': '匯入像素失敗: {detail}',
  },
  {
    'zh-CN': 'ICNS 文件打开失败: {detail}',
    en: 'Could not open the ICNS file: {detail}',
    de: 'ICNS-Datei konnte nicht geöffnet werden: {detail}',
    fr: "Impossible d'ouvrir le fichier ICNS : {detail}",
    it: 'Impossibile aprire il file ICNS: {detail}',
    ja: 'ICNS ファイルを開けません: {detail}',
    ko: 'ICNS 파일을 열 수 없습니다: {detail}',
    ru: 'Не удалось открыть файл ICNS: {detail}',
    'zh-TW': 'ICNS 檔案開啟失敗: {detail}',
  },
  {
    'zh-CN': 'ICNS 图标解码失败: {detail}',
    en: 'Could not decode the ICNS icon: {detail}',
    de: 'ICNS-Symbol konnte nicht dekodiert werden: {detail}',
    fr: "Impossible de décoder l'icône ICNS : {detail}",
    it: "Impossibile decodificare l'icona ICNS: {detail}",
    ja: 'ICNS アイコンをデコードできません: {detail}',
    ko: 'ICNS 아이콘을 디코딩할 수 없습니다: {detail}',
    ru: 'Не удалось декодировать значок ICNS: {detail}',
    'zh-TW': 'ICNS 圖示解碼失敗: {detail}',
  },
  {
    'zh-CN': 'ICNS 转 PNG 失败: {detail}',
    en: 'Could not convert the ICNS icon to PNG: {detail}',
    de: 'ICNS-Symbol konnte nicht in PNG umgewandelt werden: {detail}',
    fr: "Impossible de convertir l'icône ICNS en PNG : {detail}",
    it: "Impossibile convertire l'icona ICNS in PNG: {detail}",
    ja: 'ICNS を PNG に変換できません: {detail}',
    ko: 'ICNS를 PNG로 변환할 수 없습니다: {detail}',
    ru: 'Не удалось преобразовать ICNS в PNG: {detail}',
    'zh-TW': 'ICNS 轉 PNG 失敗: {detail}',
  },
  {
    'zh-CN': '读取图像信息失败: {detail}',
    en: 'Could not read the image information: {detail}',
    de: 'Bildinformationen konnten nicht gelesen werden: {detail}',
    fr: "Impossible de lire les informations de l'image : {detail}",
    it: "Impossibile leggere le informazioni dell'immagine: {detail}",
    ja: '画像情報を読み込めません: {detail}',
    ko: '이미지 정보를 읽을 수 없습니다: {detail}',
    ru: 'Не удалось прочитать сведения об изображении: {detail}',
    'zh-TW': '讀取影像資訊失敗: {detail}',
  },
  {
    'zh-CN': '读取图像失败: {detail}',
    en: 'Could not read the image: {detail}',
    de: 'Bild konnte nicht gelesen werden: {detail}',
    fr: "Impossible de lire l'image : {detail}",
    it: "Impossibile leggere l'immagine: {detail}",
    ja: '画像を読み込めません: {detail}',
    ko: '이미지를 읽을 수 없습니다: {detail}',
    ru: 'Не удалось прочитать изображение: {detail}',
    'zh-TW': '讀取影像失敗: {detail}',
  },
  {
    'zh-CN': '文件过大: {n} 字节, 上限为 {max} 字节{tail}',
    en: 'File too large: {n} bytes, the limit is {max} bytes{tail}',
    de: 'Datei zu groß: {n} Bytes, die Obergrenze ist {max} Bytes{tail}',
    fr: 'Fichier trop volumineux : {n} octets, la limite est de {max} octets{tail}',
    it: 'File troppo grande: {n} byte, il limite è {max} byte{tail}',
    ja: 'ファイルが大きすぎます: {n} バイト、上限は {max} バイト{tail}',
    ko: '파일이 너무 큽니다: {n}바이트, 상한은 {max}바이트{tail}',
    ru: 'Файл слишком большой: {n} байт, предел — {max} байт{tail}',
    'zh-TW': '檔案過大: {n} 位元組, 上限為 {max} 位元組{tail}',
  },
  {
    'zh-CN': '图像过大: {w} x {h} 像素, 上限为 {max} 像素',
    en: 'Image too large: {w} x {h} pixels, the limit is {max} pixels',
    de: 'Bild zu groß: {w} x {h} Pixel, die Obergrenze ist {max} Pixel',
    fr: 'Image trop grande : {w} x {h} pixels, la limite est de {max} pixels',
    it: 'Immagine troppo grande: {w} x {h} pixel, il limite è {max} pixel',
    ja: '画像が大きすぎます: {w} x {h} ピクセル、上限は {max} ピクセル',
    ko: '이미지가 너무 큽니다: {w} x {h}픽셀, 상한은 {max}픽셀',
    ru: 'Изображение слишком большое: {w} x {h} пикселей, предел — {max} пикселей',
    'zh-TW': '影像過大: {w} x {h} 像素, 上限為 {max} 像素',
  },
  {
    'zh-CN': '存储文件过大: {n} 字节, 上限为 {max} 字节',
    en: 'Store file too large: {n} bytes, the limit is {max} bytes',
    de: 'Speicherdatei zu groß: {n} Bytes, die Obergrenze ist {max} Bytes',
    fr: 'Fichier de stockage trop volumineux : {n} octets, la limite est de {max} octets',
    it: 'File di archivio troppo grande: {n} byte, il limite è {max} byte',
    ja: '保存ファイルが大きすぎます: {n} バイト、上限は {max} バイト',
    ko: '저장 파일이 너무 큽니다: {n}바이트, 상한은 {max}바이트',
    ru: 'Файл хранилища слишком большой: {n} байт, предел — {max} байт',
    'zh-TW': '儲存檔案過大: {n} 位元組, 上限為 {max} 位元組',
  },
  {
    'zh-CN': '设置文本过长: {key} {n} 字节, 上限为 {max} 字节',
    en: 'Setting text too long: {key} {n} bytes, the limit is {max} bytes',
    de: 'Einstellungstext zu lang: {key} {n} Bytes, die Obergrenze ist {max} Bytes',
    fr: 'Texte de réglage trop long : {key} {n} octets, la limite est de {max} octets',
    it: 'Testo di impostazione troppo lungo: {key} {n} byte, il limite è {max} byte',
    ja: '設定テキストが長すぎます: {key} {n} バイト、上限は {max} バイト',
    ko: '설정 텍스트가 너무 깁니다: {key} {n}바이트, 상한은 {max}바이트',
    ru: 'Слишком длинный текст настройки: {key} {n} байт, предел — {max} байт',
    'zh-TW': '設定文字過長: {key} {n} 位元組, 上限為 {max} 位元組',
  },
  {
    'zh-CN': '路径过长: {n} 字节, 上限为 {max} 字节',
    en: 'Path too long: {n} bytes, the limit is {max} bytes',
    de: 'Pfad zu lang: {n} Bytes, die Obergrenze ist {max} Bytes',
    fr: 'Chemin trop long : {n} octets, la limite est de {max} octets',
    it: 'Percorso troppo lungo: {n} byte, il limite è {max} byte',
    ja: 'パスが長すぎます: {n} バイト、上限は {max} バイト',
    ko: '경로가 너무 깁니다: {n}바이트, 상한은 {max}바이트',
    ru: 'Слишком длинный путь: {n} байт, предел — {max} байт',
    'zh-TW': '路徑過長: {n} 位元組, 上限為 {max} 位元組',
  },
  {
    'zh-CN': '文件过多: 列表上限为 {max} 个文件',
    en: 'Too many files: the list holds at most {max} files',
    de: 'Zu viele Dateien: Die Liste fasst höchstens {max} Dateien',
    fr: 'Trop de fichiers : la liste contient au plus {max} fichiers',
    it: "Troppi file: l'elenco contiene al massimo {max} file",
    ja: 'ファイルが多すぎます: 一覧の上限は {max} 個です',
    ko: '파일이 너무 많습니다: 목록은 최대 {max}개입니다',
    ru: 'Слишком много файлов: в списке не больше {max} файлов',
    'zh-TW': '檔案過多: 清單上限為 {max} 個檔案',
  },
]

// The page's own text for bytes that neither the engine nor the host's
// conversion could turn into a picture.
export const undecodableImageText: HostTextEntry = {
  en: 'This image could not be decoded',
  de: 'Dieses Bild konnte nicht dekodiert werden',
  fr: 'Impossible de décoder cette image',
  it: 'Impossibile decodificare questa immagine',
  ja: 'この画像をデコードできません',
  ko: '이 이미지를 디코딩할 수 없습니다',
  ru: 'Не удалось декодировать это изображение',
  'zh-CN': '无法解码此图像',
  'zh-TW': '無法解碼此影像',
}

const slotPatterns: Record<string, string> = {
  detail: '([\\s\\S]*)',
  tail: '([\\s\\S]*)',
  fmt: '([A-Za-z0-9]+)',
  n: '(\\d+)',
  w: '(\\d+)',
  h: '(\\d+)',
  max: '(\\d+)',
}

/** The {name} slots of a template, in order. */
export function templateSlots(template: string): string[] {
  return [...template.matchAll(/\{(\w+)\}/g)].map((m) => m[1] as string)
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

interface CompiledEntry {
  pattern: RegExp
  slots: string[]
  entry: HostTextEntry
}

const compiled: CompiledEntry[] = hostTexts.map((entry) => {
  const template = entry['zh-CN']
  const slots = templateSlots(template)
  const source = template
    .split(/\{\w+\}/)
    .map(escapeRegExp)
    .reduce((acc, part, i) => acc + (i > 0 ? (slotPatterns[slots[i - 1] as string] ?? '([\\s\\S]*?)') : '') + part, '')
  return { pattern: new RegExp(`^${source}$`), slots, entry }
})

function tableLanguage(language: string): LanguageCode {
  return language in undecodableImageText ? (language as LanguageCode) : 'en'
}

/** A host text in the given language (the page's current one by default). */
export function localizeHostText(text: string, language: string = i18n.language ?? 'en'): string {
  const lang = tableLanguage(language)
  for (const { pattern, slots, entry } of compiled) {
    const match = pattern.exec(text)
    if (!match) continue
    const values = new Map<string, string>()
    slots.forEach((slot, i) => {
      const value = match[i + 1] ?? ''
      values.set(slot, slot === 'detail' ? localizeHostText(value, lang) : value)
    })
    return entry[lang].replace(/\{(\w+)\}/g, (_, slot: string) => values.get(slot) ?? '')
  }
  return text
}

/** The page's text for an image that could not be decoded at all. */
export function undecodableImageMessage(language: string = i18n.language ?? 'en'): string {
  return undecodableImageText[tableLanguage(language)]
}

/** The text of a rejection as the page shows it: host texts translated. */
export function shownErrorText(error: unknown, language?: string): string {
  const text = error instanceof Error ? error.message : String(error)
  return localizeHostText(text, language)
}
