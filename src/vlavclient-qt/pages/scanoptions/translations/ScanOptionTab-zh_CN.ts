<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>所有文件类型</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>仅记录</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>删除</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>移至隔离区</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>询问用户</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>仅程序文件和文档</translation>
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
        <translation>文件类型</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>启发式</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>忽略大于此值的压缩包</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>忽略大于此值的文件</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>对受感染压缩包的处理</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>对受感染文件的处理</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>扫描压缩包</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>扫描系统区域</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>阻止文件访问</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>删除</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>移至隔离区</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>所有文件类型</translation>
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
        <translation>文件类型</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表单</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>启发式</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>忽略大于此值的压缩包</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>忽略大于此值的文件</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>仅记录</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>移至隔离区</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>仅程序文件和文档</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>对受感染压缩包的处理</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>对受感染文件的处理</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>扫描压缩包</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>扫描网络驱动器</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>扫描系统区域</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>KB</translation>
    </message>
</context>
</TS>
