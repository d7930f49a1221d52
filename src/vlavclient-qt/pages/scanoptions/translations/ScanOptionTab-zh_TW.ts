<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>所有檔案類型</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>僅記錄</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>移至隔離區</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>詢問使用者</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>僅程式檔案和文件</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>例外</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>檔案類型</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>啟發式</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>忽略大於此值的壓縮檔</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>忽略大於此值的檔案</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>對受感染壓縮檔的處理</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>對受感染檔案的處理</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>掃描壓縮檔</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>掃描系統區域</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>封鎖檔案存取</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>移至隔離區</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>進階</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>所有檔案類型</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>例外</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>檔案類型</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>啟發式</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>忽略大於此值的壓縮檔</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>忽略大於此值的檔案</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>僅記錄</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>移至隔離區</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>僅程式檔案和文件</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>對受感染壓縮檔的處理</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>對受感染檔案的處理</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>掃描壓縮檔</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>掃描網路磁碟機</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>掃描系統區域</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>KB</translation>
    </message>
</context>
</TS>
