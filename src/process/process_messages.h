#pragma once
// The fixed message texts and titles of the process pickers and the memory primitives, shared by
// the code that shows them and the tests that check them.

#include <QString>

namespace tobimaru::msg {

// ListProcess.
inline const QString kSnapshotFailed =
    QStringLiteral("システムスナップショットの作成に失敗しました。");
inline const QString kSnapshotFailedTitle = QStringLiteral("どうゆうこっちゃやねん");
inline const QString kNoProcess = QStringLiteral("プロセスが１件も見当たりません。");
inline const QString kNoProcessTitle = QStringLiteral("んなアホな！");
inline const QString kSnapshotCloseFailed =
    QStringLiteral("スナップショットの破棄に失敗しました。");
inline const QString kSnapshotCloseFailedTitle = QStringLiteral("なんでやねん");

// The pickers' OK.
inline const QString kSelectProcess = QStringLiteral("ウィンドウ（プロセス）を選択して下さい。");
inline const QString kSelectProcessTitle = QStringLiteral("プロセスの選択");
inline const QString kOpenFailed =
    QStringLiteral("プロセスハンドルの取得に失敗しました。\r"
                   "残念ながらこのプロセスをいじることは出来ません。");

// Starting an emulator from a picker: followed by "\r" + the program + "\r" + the system's reason.
inline const QString kStartFailed = QStringLiteral("エミュレータを起動できませんでした。");
inline const QString kStartFailedTitle = QStringLiteral("エミュレータの起動");

// WriteMemByte: followed by "\rAddress=" + Hex8 + " Data=" + Hex2, under the program title.
inline const QString kWriteFailed = QStringLiteral("書き込みに失敗しました。");

} // namespace tobimaru::msg

namespace tobimaru {

/// The image names of the two emulators, as the end of a list line must spell them.
inline const QString kBleemImage = QStringLiteral("BLEEM!.EXE");
inline const QString kTnkxfsImage = QStringLiteral("TNKXFS.DAT");

} // namespace tobimaru
