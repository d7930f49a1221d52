<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>新增資料夾...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>範圍</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>所有檔案</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>允許使用者暫停或取消掃描工作</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>壓縮檔</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>兩個引擎 - 最佳化效能（建議）</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>對話方塊</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>清除病毒</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>電子郵件封存檔</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>檔案類型：</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>群組</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>啟發式</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>高（掃描時間短）</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>每小時</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>如果清除失敗：</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>工作名稱：</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>僅記錄</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>低（掃描時間長）</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>中（掃描時間中等）</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>每月</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>將檔案移至隔離區</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>發現病毒時通知使用者</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>系統啟動時</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>僅引擎 A（偵測：很好 / 效能：很好）</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>僅引擎 B（偵測：好 / 效能：最佳）</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>僅程式檔案和文件</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>隔離區</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>對受感染壓縮檔的處理：</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>對受感染檔案的處理：</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>刪除受感染的檔案</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>每 2 分鐘向 ManagementServer 回報進度</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>掃描撥號程式、間諜軟體、廣告軟體和風險軟體</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>掃描 Rootkit</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>掃描本機硬碟</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>掃描記憶體和自動啟動項目</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>掃描下列資料夾：</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>掃描器</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>掃描優先順序：</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>排程</translation>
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
        <source>Shut down client after scan job</source>
        <translation>掃描工作後關閉用戶端</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>系統啟動後開始工作</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>系統區域</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>使用所有可用的 CPU（掃描時間短，CPU 負載高）</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>使用引擎：</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>使用開始日期</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>每週</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>每月的日期</translation>
    </message>
    <message>
        <source>each</source>
        <translation>每</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>整點後的分鐘數</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>一次</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>每小時</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>每天</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>每週</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>每月</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>系統啟動</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>未知</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>等待中</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>已完成</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>已執行</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>立即執行</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>已取消</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>已停止</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>正在刪除</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>執行中</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>名稱</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>類型</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>狀態</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>上次執行</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>週期</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>範圍</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>ManagementServer 工作</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>本機工作</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>一次性</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>週期性</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>停止工作</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>啟動工作</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>新增工作</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>對話方塊</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>修改工作</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>刪除工作</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>啟動工作</translation>
    </message>
</context>
</TS>
