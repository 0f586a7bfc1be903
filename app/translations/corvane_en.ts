<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>AboutDialog</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報 Corvane</source>
        <translation>About Corvane</translation>
    </message>
    <message>
        <source>Corvane Version %1</source>
        <translation>Corvane Version %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quendrel</source>
        <translation>Quendrel</translation>
    </message>
</context>
<context>
    <name>BlankCheckDialog</name>
    <message>
        <source>PIC16C715 ブランクチェック</source>
        <translation>PIC16C715 Blank Check</translation>
    </message>
    <message>
        <source>チェック開始(&amp;S)</source>
        <translation>&amp;Start check</translation>
    </message>
    <message>
        <source>終了(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>PIC16C715 Writer</source>
        <translation>PIC16C715 Writer</translation>
    </message>
    <message>
        <source>OSC</source>
        <translation>OSC</translation>
    </message>
    <message>
        <source>コンフィグ設定</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>PIC writer</source>
        <translation>PIC writer</translation>
    </message>
    <message>
        <source>Quendrel</source>
        <translation>Quendrel</translation>
    </message>
    <message>
        <source>&amp;HS</source>
        <translation>&amp;HS</translation>
    </message>
    <message>
        <source>&amp;XT</source>
        <translation>&amp;XT</translation>
    </message>
    <message>
        <source>&amp;RC</source>
        <translation>&amp;RC</translation>
    </message>
    <message>
        <source>&amp;LP</source>
        <translation>&amp;LP</translation>
    </message>
    <message>
        <source>終了(&amp;E)</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>書き込み(&amp;W)</source>
        <translation>&amp;Write</translation>
    </message>
    <message>
        <source>ﾌﾞﾗﾝｸ ﾁｪｯｸ(&amp;B)</source>
        <translation>&amp;Blank check</translation>
    </message>
    <message>
        <source>ﾊﾟﾜｰｱｯﾌﾟﾀｲﾏｰ(&amp;U)</source>
        <translation>Power-&amp;up timer</translation>
    </message>
    <message>
        <source>ｳｵｯﾁﾄﾞｯｸﾀｲﾏｰ(&amp;D)</source>
        <translation>Watch&amp;dog timer</translation>
    </message>
    <message>
        <source>ﾌﾞﾗｳﾝｱｳﾄﾘｾｯﾄ(&amp;O)</source>
        <translation>Br&amp;own-out reset</translation>
    </message>
    <message>
        <source>ﾊﾟﾘﾃｨｰﾁｪｯｸ(&amp;C)</source>
        <translation>Parity &amp;check</translation>
    </message>
    <message>
        <source>ポート設定(&amp;P)</source>
        <translation>&amp;Port...</translation>
    </message>
</context>
<context>
    <name>PortDialog</name>
    <message>
        <source>Ｃｏｒｖａｎｅ&#x3000;パラレル ポート設定</source>
        <translation>Corvane Parallel Port Setting</translation>
    </message>
    <message>
        <source>0278h(DOS/V)</source>
        <translation>0278h(DOS/V)</translation>
    </message>
    <message>
        <source>0378h(DOS/V)</source>
        <translation>0378h(DOS/V)</translation>
    </message>
    <message>
        <source>03BCh(DOS/V)</source>
        <translation>03BCh(DOS/V)</translation>
    </message>
    <message>
        <source>0040h(PC9801)</source>
        <translation>0040h(PC9801)</translation>
    </message>
    <message>
        <source>0140h(PC9801)</source>
        <translation>0140h(PC9801)</translation>
    </message>
    <message>
        <source>ﾊﾟﾗﾚﾙﾎﾟｰﾄ</source>
        <translation>Parallel port</translation>
    </message>
    <message>
        <source>設定(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>終了(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>その他のポート (ppdev, FTDI, GPIO)(&amp;O)</source>
        <translation>&amp;Other ports (ppdev, FTDI, GPIO)</translation>
    </message>
</context>
<context>
    <name>ReadPartDialog</name>
    <message>
        <source>PIC16C715 読み出し</source>
        <translation>PIC16C715 Read</translation>
    </message>
    <message>
        <source>読み出し開始(&amp;S)</source>
        <translation>&amp;Start reading</translation>
    </message>
    <message>
        <source>終了(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>VerifyDialog</name>
    <message>
        <source>PIC16C715 照合</source>
        <translation>PIC16C715 Verify</translation>
    </message>
    <message>
        <source>Config Reg = [ </source>
        <translation>Config Reg = [ </translation>
    </message>
    <message>
        <source>]</source>
        <translation>]</translation>
    </message>
    <message>
        <source>照合開始(&amp;S)</source>
        <translation>&amp;Start verifying</translation>
    </message>
    <message>
        <source>終了(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>WriteDialog</name>
    <message>
        <source>ＰＩＣ16C715 書き込み</source>
        <translation>PIC16C715 Write</translation>
    </message>
    <message>
        <source>Config Reg = [ </source>
        <translation>Config Reg = [ </translation>
    </message>
    <message>
        <source>]</source>
        <translation>]</translation>
    </message>
    <message>
        <source>書き込み開始(&amp;S)</source>
        <translation>&amp;Start writing</translation>
    </message>
    <message>
        <source>終了(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Rs-&amp;Mode</source>
        <translation>Rs-&amp;Mode</translation>
    </message>
    <message>
        <source>Con&amp;fig</source>
        <translation>Con&amp;fig</translation>
    </message>
    <message>
        <source>ID ワード(&amp;I)</source>
        <translation>&amp;ID words</translation>
    </message>
</context>
<context>
    <name>corvane::BenchRecord</name>
    <message>
        <source>チェックサム(CP) %1</source>
        <translation>Checksum (CP) %1</translation>
    </message>
    <message>
        <source>チェックサム %1</source>
        <translation>Checksum %1</translation>
    </message>
    <message>
        <source>ファイルをコンフィグワード %1 で書いた PIC のチェックサム (ベンダーのプログラマと同じ計算)</source>
        <translation>The checksum of a PIC written with this file and configuration word %1 (computed as the vendor&apos;s programmers do)</translation>
    </message>
    <message>
        <source>書込 %1 / 失敗 %2</source>
        <translation>Written %1 / failed %2</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>読み出し</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>記録ファイルに書けません: %1</source>
        <translation>Cannot write the journal: %1</translation>
    </message>
    <message>
        <source>PIC16C715 作業の記録</source>
        <translation>PIC16C715 Work log</translation>
    </message>
    <message>
        <source>記録ファイル: %1</source>
        <translation>Journal: %1</translation>
    </message>
</context>
<context>
    <name>corvane::MainDialog</name>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報(Corvane) (&amp;A)...</source>
        <translation>&amp;About Corvane...</translation>
    </message>
    <message>
        <source>読み出したデータの保存先</source>
        <translation>Save the part&apos;s contents as</translation>
    </message>
    <message>
        <source>照合するファイル</source>
        <translation>File to verify against</translation>
    </message>
    <message>
        <source>読み出し(&amp;R)...</source>
        <translation>&amp;Read part...</translation>
    </message>
    <message>
        <source>照合(&amp;V)...</source>
        <translation>&amp;Verify...</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ:保護</source>
        <translation>File: CP</translation>
    </message>
    <message>
        <source>ファイルのコンフィグワード %1 はコードプロテクトをオンにします: エディタには取り込みません</source>
        <translation>The file&apos;s configuration word %1 turns code protection on: the editor does not take it</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙの値</source>
        <translation>From file</translation>
    </message>
    <message>
        <source>ファイルのコンフィグワード %1 を取り込みました</source>
        <translation>The file&apos;s configuration word %1 was taken</translation>
    </message>
    <message>
        <source>コードプロテクト</source>
        <translation>Code protection</translation>
    </message>
    <message>
        <source>ファイルのコンフィグワード %1 はコードプロテクトをオンにします。
書き込むと PIC のプログラムは二度と読み出しも照合もできなくなり、ワンタイム品では元に戻せません。

このワードで書き込みますか?</source>
        <translation>The file&apos;s configuration word %1 turns code protection on.
Once written, the part&apos;s program can never be read back or verified again, and a one-time-programmable part cannot be undone.

Write with this word?</translation>
    </message>
    <message>
        <source>右クリック: 最近のファイル</source>
        <translation>Right-click: recent files</translation>
    </message>
    <message>
        <source>ファイル異常</source>
        <translation>File error</translation>
    </message>
    <message>
        <source>このファイルは書き込めません:
%1

%2</source>
        <translation>This file cannot be written:
%1

%2</translation>
    </message>
    <message>
        <source>ファイルは選んだ後に変わりました:
%1

今のファイルの内容で書き込みます。</source>
        <translation>The file changed after it was chosen:
%1

The write takes the file as it is now.</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>コンフィグワード: %1 → %2</source>
        <translation>Configuration word: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>ファイルの変更</source>
        <translation>File changed</translation>
    </message>
    <message>
        <source>コンフィグワード</source>
        <translation>Configuration word</translation>
    </message>
    <message>
        <source>エディタのコンフィグワード %1 は
ファイルのコンフィグワード %2 と違います。
違うオプション (ファイル/エディタ): %3

エディタのワード %1 で書き込みますか?</source>
        <translation>The editor&apos;s configuration word %1 is not
the file&apos;s configuration word %2.
Options that differ (file/editor): %3

Write with the editor&apos;s word %1?</translation>
    </message>
    <message>
        <source>PIC のコンフィグワード %1 は
ファイルのコンフィグワード %2 と違います。
違うオプション (ファイル/PIC): %3

どちらをエディタに残しますか?</source>
        <translation>The part&apos;s configuration word %1 is not
the file&apos;s configuration word %2.
Options that differ (file/part): %3

Which one should the editor keep?</translation>
    </message>
    <message>
        <source>ファイルの値 %1</source>
        <translation>The file&apos;s %1</translation>
    </message>
    <message>
        <source>PIC の値 %1</source>
        <translation>The part&apos;s %1</translation>
    </message>
    <message>
        <source>ﾌﾞﾗﾝｸ ﾁｪｯｸ</source>
        <translation>Blank check</translation>
    </message>
    <message>
        <source>メモリ表示(&amp;M)...</source>
        <translation>&amp;Memory view...</translation>
    </message>
    <message>
        <source>作業の記録(&amp;L)...</source>
        <translation>Work &amp;log...</translation>
    </message>
    <message>
        <source>コンフィグワード(&amp;W)...</source>
        <translation>Configuration &amp;word...</translation>
    </message>
</context>
<context>
    <name>corvane::MemoryWindow</name>
    <message>
        <source>PIC16C715 メモリ表示</source>
        <translation>PIC16C715 Memory view</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>PIC (読み出し)</source>
        <translation>PIC (read)</translation>
    </message>
    <message>
        <source>アドレス</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>ワード</source>
        <translation>Word</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Instruction</translation>
    </message>
    <message>
        <source>ファイルが選ばれていません</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <source>PIC はまだ読み出されていません (右クリックの「読み出し」)</source>
        <translation>No PIC read yet (right click, &quot;Read part&quot;)</translation>
    </message>
    <message>
        <source>  ファイルと PIC は同じ</source>
        <translation>  file and PIC are the same</translation>
    </message>
    <message>
        <source>  ファイルと PIC で違うワード: %1</source>
        <translation>  words that differ between file and PIC: %1</translation>
    </message>
    <message>
        <source>ファイル %1 / PIC %2</source>
        <translation>file %1 / PIC %2</translation>
    </message>
    <message>
        <source>PIC %1 / ファイル %2</source>
        <translation>PIC %1 / file %2</translation>
    </message>
</context>
<context>
    <name>corvane::PartOptionsDialog</name>
    <message>
        <source>%1 コンフィグワード</source>
        <translation>%1 configuration word</translation>
    </message>
</context>
<context>
    <name>corvane::RecentFilesMenu</name>
    <message>
        <source>最近のファイル</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>(なし)</source>
        <translation>(none)</translation>
    </message>
</context>
<context>
    <name>corvane::RunDialog</name>
    <message>
        <source>確認</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Programming</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>%1 %p%</source>
        <translation>%1 %p%</translation>
    </message>
    <message>
        <source>%1 %p% 残り %2 秒</source>
        <translation>%1 %p%, %2 s left</translation>
    </message>
    <message>
        <source>%1 残り %2 秒</source>
        <translation>%1, %2 s left</translation>
    </message>
</context>
<context>
    <name>corvane::VerifyDialog</name>
    <message>
        <source>(ファイルの設定)</source>
        <translation>(the file&apos;s word)</translation>
    </message>
    <message>
        <source>(メイン画面の設定)</source>
        <translation>(the main window&apos;s word)</translation>
    </message>
    <message>
        <source>ファイルはこの画面を開いた後に変わりました: コンフィグワード %1 と照合します (開いた時は %2)</source>
        <translation>The file changed after this dialog opened: the configuration word %1 is compared (%2 when it opened)</translation>
    </message>
    <message>
        <source>(最後に書き込んだ値)</source>
        <translation>(the word written last)</translation>
    </message>
</context>
<context>
    <name>corvane::WriteDialog</name>
    <message>
        <source>__CONFIG %1 (ファイル)</source>
        <translation>__CONFIG %1 (file)</translation>
    </message>
    <message>
        <source>__CONFIG %1 (既定値)</source>
        <translation>__CONFIG %1 (default)</translation>
    </message>
    <message>
        <source>__CONFIG %1 (エディタ)</source>
        <translation>__CONFIG %1 (editor)</translation>
    </message>
    <message>
        <source>__CONFIG %1 (エディタ, ファイルは %2)</source>
        <translation>__CONFIG %1 (editor, file %2)</translation>
    </message>
    <message>
        <source>__CONFIG (書き込まない)</source>
        <translation>__CONFIG (not written)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>ファイルはこの画面を開いた後に変わりました: __CONFIG %1 (開いた時は %2) を書き込みます</source>
        <translation>The file changed after this dialog opened: __CONFIG %1 is written (%2 when it opened)</translation>
    </message>
    <message>
        <source>[ファイルが変わりました]</source>
        <translation>[file changed]</translation>
    </message>
    <message>
        <source>ファイルはこの画面を開いた後に変わりました: __CONFIG %1 (開いた時は %2)。何も書き込んでいません: 閉じてから書き込みをやり直してください</source>
        <translation>The file changed after this dialog opened: __CONFIG %1 (%2 when it opened). Nothing was written: close this dialog and start the write again</translation>
    </message>
    <message>
        <source>新しいワードはコードプロテクトをオンにします</source>
        <translation>The new word turns code protection on</translation>
    </message>
</context>
<context>
    <name>corvane::texts</name>
    <message>
        <source>[ハード トラブル]</source>
        <translation>[Hardware trouble]</translation>
    </message>
    <message>
        <source>[リードエラー！]</source>
        <translation>[Read error!]</translation>
    </message>
    <message>
        <source>[ＬＦコード無し]</source>
        <translation>[No LF code]</translation>
    </message>
    <message>
        <source>[1行データが長すぎます]</source>
        <translation>[Line of data too long]</translation>
    </message>
    <message>
        <source>[&apos;:&apos;が有りません！]</source>
        <translation>[No &apos;:&apos;!]</translation>
    </message>
    <message>
        <source>[ファイル異常 1]</source>
        <translation>[File fault 1]</translation>
    </message>
    <message>
        <source>[ファイル異常 2]</source>
        <translation>[File fault 2]</translation>
    </message>
    <message>
        <source>[ファイル異常 4]</source>
        <translation>[File fault 4]</translation>
    </message>
    <message>
        <source>[ファイル異常 5]</source>
        <translation>[File fault 5]</translation>
    </message>
    <message>
        <source>[ファイル異常 6]</source>
        <translation>[File fault 6]</translation>
    </message>
    <message>
        <source>[ファイル異常 7]</source>
        <translation>[File fault 7]</translation>
    </message>
    <message>
        <source>[ファイル異常 8]</source>
        <translation>[File fault 8]</translation>
    </message>
    <message>
        <source>[ファイル異常 9]</source>
        <translation>[File fault 9]</translation>
    </message>
    <message>
        <source>[16進数以外の文字]</source>
        <translation>[Not a hex digit]</translation>
    </message>
    <message>
        <source>[チェックサム異常]</source>
        <translation>[Checksum error]</translation>
    </message>
    <message>
        <source>[レコード種別異常]</source>
        <translation>[Record type error]</translation>
    </message>
    <message>
        <source>[データが有りません 1]</source>
        <translation>[No data 1]</translation>
    </message>
    <message>
        <source>[データが有りません 2]</source>
        <translation>[No data 2]</translation>
    </message>
    <message>
        <source>[データが多すぎます 1]</source>
        <translation>[Too much data 1]</translation>
    </message>
    <message>
        <source>[データが多すぎます 2]</source>
        <translation>[Too much data 2]</translation>
    </message>
    <message>
        <source>[ファイルが有りません]</source>
        <translation>[File not found]</translation>
    </message>
    <message>
        <source>ブランクチェック</source>
        <translation>Blank check</translation>
    </message>
    <message>
        <source>ブランクチェック Ｏｋ</source>
        <translation>Blank check Ok</translation>
    </message>
    <message>
        <source>[CORVLINK_PORT 異常]</source>
        <translation>[CORVLINK_PORT error]</translation>
    </message>
    <message>
        <source>[ポート使用権限なし]</source>
        <translation>[port: no permission]</translation>
    </message>
    <message>
        <source>[ポート使用中]</source>
        <translation>[port busy]</translation>
    </message>
    <message>
        <source>[ポートが有りません]</source>
        <translation>[no such port]</translation>
    </message>
    <message>
        <source>[ロックダウンで使用不可]</source>
        <translation>[port: kernel lockdown]</translation>
    </message>
    <message>
        <source>[ポート拒否]</source>
        <translation>[port refused]</translation>
    </message>
    <message>
        <source>[シミュレータファイル異常]</source>
        <translation>[simulated part file error]</translation>
    </message>
    <message>
        <source>[未対応のポート]</source>
        <translation>[port not supported]</translation>
    </message>
    <message>
        <source>[ポート システム異常]</source>
        <translation>[port: system error]</translation>
    </message>
    <message>
        <source>[ポート異常 %d]</source>
        <translation>[port error %d]</translation>
    </message>
    <message>
        <source>[ファイルが有ります]</source>
        <translation>[file exists]</translation>
    </message>
    <message>
        <source>[ファイル書き込み不可]</source>
        <translation>[cannot write file]</translation>
    </message>
    <message>
        <source>[Config  %04Xh: 応答なし]</source>
        <translation>[Config  %04Xh: no part answers]</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾝ</source>
        <translation>Code protect on</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞﾌﾟﾛﾃｸﾄ ｵﾌ</source>
        <translation>Code protect off</translation>
    </message>
    <message>
        <source>PIC のコンフィグワード: %04Xh</source>
        <translation>Configuration word in the part: %04Xh</translation>
    </message>
    <message>
        <source>プログラムメモリはコードプロテクトされています: 読み出しも照合もできません</source>
        <translation>The program memory is code-protected: it can be neither read back nor verified</translation>
    </message>
    <message>
        <source>[終了レコード無し]</source>
        <translation>[No end record]</translation>
    </message>
    <message>
        <source>[奇数アドレス %d行目]</source>
        <translation>[Odd address, line %d]</translation>
    </message>
    <message>
        <source>[奇数バイト数 %d行目]</source>
        <translation>[Odd byte count, line %d]</translation>
    </message>
    <message>
        <source>[アドレス重複 %d行目]</source>
        <translation>[Word given twice, line %d]</translation>
    </message>
    <message>
        <source>[14ビット超 %d行目]</source>
        <translation>[Word over 14 bits, line %d]</translation>
    </message>
    <message>
        <source>[ファイル過大 %d KiB]</source>
        <translation>[File too large: %d KiB]</translation>
    </message>
    <message>
        <source>[ファイル過大 %d KiB超]</source>
        <translation>[File too large: over %d KiB]</translation>
    </message>
    <message>
        <source>[ディレクトリです]</source>
        <translation>[A directory, not a file]</translation>
    </message>
    <message>
        <source>[キャラクタデバイスです]</source>
        <translation>[A char device, not a file]</translation>
    </message>
    <message>
        <source>[ブロックデバイスです]</source>
        <translation>[A block device, not a file]</translation>
    </message>
    <message>
        <source>[ソケットです]</source>
        <translation>[A socket, not a file]</translation>
    </message>
    <message>
        <source>[端末です]</source>
        <translation>[A terminal, not a file]</translation>
    </message>
    <message>
        <source>コンフィグワードの読み出し値は %04Xh ですが、PIC は必ずビット %d..%d を 1 で返します: PIC が応答していません。アダプタのソケットに PIC を入れ、ケーブルと電源を確認してください</source>
        <translation>the configuration word read %04Xh, but a part always reads its bits %d..%d as 1: no part answered; put a part in the adapter&apos;s socket and check the adapter&apos;s cable and supply</translation>
    </message>
    <message>
        <source>[ファイル異常 10]</source>
        <translation>[File fault 10]</translation>
    </message>
    <message>
        <source>%d行目: %s</source>
        <translation>line %d: %s</translation>
    </message>
    <message>
        <source>CR の後に LF がありません</source>
        <translation>a CR is not followed by LF</translation>
    </message>
    <message>
        <source>行が %d 文字を超えています</source>
        <translation>the line is longer than %d characters</translation>
    </message>
    <message>
        <source>レコードが &apos;:&apos; で始まっていません</source>
        <translation>the record does not start with &apos;:&apos;</translation>
    </message>
    <message>
        <source>バイト数の途中で行が終わっています</source>
        <translation>the line ends inside the byte count</translation>
    </message>
    <message>
        <source>アドレスの途中で行が終わっています</source>
        <translation>the line ends inside the address</translation>
    </message>
    <message>
        <source>レコード種別の途中で行が終わっています</source>
        <translation>the line ends inside the record type</translation>
    </message>
    <message>
        <source>レコードがバイト数より短くなっています</source>
        <translation>the record is shorter than its byte count</translation>
    </message>
    <message>
        <source>チェックサムの途中で行が終わっています</source>
        <translation>the line ends inside the checksum</translation>
    </message>
    <message>
        <source>%d 桁目の文字が16進数ではありません</source>
        <translation>the character in column %d is not a hex digit</translation>
    </message>
    <message>
        <source>チェックサムは %02X ですが、このレコードには %02X が必要です</source>
        <translation>the checksum is %02X, the record needs %02X</translation>
    </message>
    <message>
        <source>チェックサムの後の %d 桁目に行末以外の文字があります (バイト数が違うか、1行に2つのレコード)</source>
        <translation>column %d: more than a line end follows the checksum (a wrong byte count, or two records on one line)</translation>
    </message>
    <message>
        <source>レコード種別 %02X は Intel HEX にありません</source>
        <translation>record type %02X is no Intel HEX record type</translation>
    </message>
    <message>
        <source>終了レコード (種別 01) がデータを持っています</source>
        <translation>the end record (type 01) carries data</translation>
    </message>
    <message>
        <source>アドレスレコード (種別 02, 04) はアドレス 0000 に 2 バイトだけを持ちます</source>
        <translation>an address record (type 02, 04) carries 2 bytes at address 0000, nothing else</translation>
    </message>
    <message>
        <source>開始アドレスレコード (種別 03, 05) はアドレス 0000 に 4 バイトだけを持ちます</source>
        <translation>a start address record (type 03, 05) carries 4 bytes at address 0000, nothing else</translation>
    </message>
    <message>
        <source>開始アドレスレコードが2つ目です</source>
        <translation>a second start address record</translation>
    </message>
    <message>
        <source>バイトアドレス %04Xh は奇数です: 語は偶数アドレスから2バイトずつです</source>
        <translation>byte address %04Xh is odd: each word is two bytes from an even address</translation>
    </message>
    <message>
        <source>バイト数 %d は奇数です: 最後のバイトは語の半分です</source>
        <translation>the byte count %d is odd: its last byte is half a word</translation>
    </message>
    <message>
        <source>語 %04Xh は前のレコードが既に与えています</source>
        <translation>word %04Xh was given by an earlier record</translation>
    </message>
    <message>
        <source>語 %04Xh の値 %04Xh は 14 ビットを超えています</source>
        <translation>word %04Xh is %04Xh, wider than 14 bits</translation>
    </message>
    <message>
        <source>ID 語 %04Xh の値 %04Xh は 14 ビットを超えています</source>
        <translation>ID word %04Xh is %04Xh, wider than 14 bits</translation>
    </message>
    <message>
        <source>レコードの語が %04Xh を超えています</source>
        <translation>the record&apos;s words run past word %04Xh</translation>
    </message>
    <message>
        <source>語 %04Xh は PIC のプログラムメモリ (%d 語) の外です</source>
        <translation>word %04Xh lies beyond the part&apos;s program memory (%d words)</translation>
    </message>
    <message>
        <source>終了レコード (:00000001FF) の前でファイルが終わっています</source>
        <translation>the file ends before its end record (:00000001FF)</translation>
    </message>
    <message>
        <source>ファイルにデータレコードがありません</source>
        <translation>the file holds no data record</translation>
    </message>
    <message>
        <source>ファイルの語はすべてプログラムメモリの上 (コンフィグ領域) にあります</source>
        <translation>every word of the file lies above the program memory (the configuration area)</translation>
    </message>
    <message>
        <source>パリティビット (1..0) だけが違います: ファイルの語の符号は %s、PIC は %s を返します。PIC のセルは正しい符号語ではありません (別のプログラムのビットが重なっています)</source>
        <translation>only the parity bits (1..0) differ: the file&apos;s word encodes them as %s, the part gives %s; the part&apos;s cell is no valid encoding of a word (another program&apos;s bits in it)</translation>
    </message>
    <message>
        <source>ファイルの語は %04Xh までですが、PIC は %04Xh に消去されていない語を持っています: 別のプログラムのデータが残っています (書き込みはこの PIC を拒否します)</source>
        <translation>the file&apos;s words end at %04Xh, but the part holds a word that is not erased at %04Xh: another program&apos;s data is in the part (a write refuses this part)</translation>
    </message>
    <message>
        <source>[保護 %04Xh-%04Xh 照合不可]</source>
        <translation>[Protected %04Xh-%04Xh: no verify]</translation>
    </message>
    <message>
        <source>PIC のコンフィグワード %04Xh はプログラムメモリ %04Xh-%04Xh をコードプロテクトしています: PIC はそこで %04Xh を返し、書き込まれたプログラムを読み出すことも照合することもできません</source>
        <translation>the part&apos;s configuration word %04Xh code-protects program words %04Xh-%04Xh: the part gives %04Xh there, so its program can be neither read back nor verified</translation>
    </message>
    <message>
        <source>[保護 %04Xh-%04Xh 読出不可]</source>
        <translation>[Protected %04Xh-%04Xh: no read]</translation>
    </message>
    <message>
        <source>[パリティ異常 %04Xh]</source>
        <translation>[Parity fault %04Xh]</translation>
    </message>
    <message>
        <source>%d 語が 14 ビット語の正しい符号ではありません (パリティビットがデータと合いません: 別のプログラムのビットが重なったセル)。ファイルは書き込みませんでした: %s</source>
        <translation>%d words are no valid encoding of a 14-bit word (their parity bits do not match their data: another program&apos;s bits in the cells); no file was written: %s</translation>
    </message>
    <message>
        <source>ﾌﾞﾗﾝｸ</source>
        <translation>Blank</translation>
    </message>
    <message>
        <source>消去されたままの PIC です: エディタの値はそのままです</source>
        <translation>An erased part: the editor keeps its word</translation>
    </message>
</context>
</TS>
