<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>中止</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>完成</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>未發現病毒。</translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>暫停</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>掃描完成。</translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>開始掃描</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>掃描已中止。</translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>連線錯誤。</translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>沒有執行中的引擎。</translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>正在準備掃描...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>正在掃描</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>沒有掃描任何檔案。</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>可疑項目 %1，病毒 %2，共掃描 %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>未發現病毒，但 %2 個檔案中有 %1 個無法掃描。</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>繼續</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>確定要中止病毒掃描嗎？</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>確定要不採取任何措施而保留病毒嗎？</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>選項</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暫停</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>掃描</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>掃描整個系統</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>掃描檔案/資料夾</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>掃描系統區域</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>範圍</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>開始掃描</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>現在開始上一次的掃描嗎？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
</context>
</TS>
