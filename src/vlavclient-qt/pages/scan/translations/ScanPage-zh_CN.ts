<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>未发现病毒。</translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>扫描完成。</translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>开始扫描</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>扫描已中止。</translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>连接错误。</translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>没有运行中的引擎。</translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>正在准备扫描...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>正在扫描</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>没有扫描任何文件。</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>可疑项目 %1，病毒 %2，共扫描 %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>未发现病毒，但 %2 个文件中有 %1 个无法扫描。</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>继续</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>确定要中止病毒扫描吗？</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>确定要不采取任何措施而保留病毒吗？</translation>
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
        <translation>选项</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>扫描整个系统</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>扫描文件/文件夹</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>扫描系统区域</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>范围</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>开始扫描</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>现在开始上一次的扫描吗？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
</context>
</TS>
