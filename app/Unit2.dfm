object Form2: TForm2
  Left = 64
  Top = 237
  Width = 781
  Height = 538
  Caption = 'Form2'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object XML: TXMLDocument
    FileName = 'D:\Works\Project\Tamsoly\显示模版\模板3.htm'
    DOMVendorDesc = 'MSXML'
    BeforeNodeChange = XMLBeforeNodeChange
  end
  object Button1: TButton
    Left = 488
    Top = 36
    Width = 75
    Height = 25
    Caption = 'Button1'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Memo1: TMemo
    Left = 36
    Top = 28
    Width = 417
    Height = 433
    Lines.Strings = (
      'Memo1')
    TabOrder = 1
  end
  object Button2: TButton
    Left = 488
    Top = 84
    Width = 75
    Height = 25
    Caption = 'Button2'
    TabOrder = 2
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 492
    Top = 128
    Width = 75
    Height = 25
    Caption = 'Button3'
    TabOrder = 3
    OnClick = Button3Click
  end
  object Button4: TButton
    Left = 496
    Top = 176
    Width = 75
    Height = 25
    Caption = 'Button4'
    TabOrder = 4
    OnClick = Button4Click
  end
  object Button5: TButton
    Left = 492
    Top = 216
    Width = 75
    Height = 25
    Caption = 'Button5'
    TabOrder = 5
    OnClick = Button5Click
  end
  object Button6: TButton
    Left = 600
    Top = 36
    Width = 75
    Height = 25
    Caption = 'Button6'
    TabOrder = 6
    OnClick = Button6Click
  end
  object Edit1: TEdit
    Left = 600
    Top = 80
    Width = 121
    Height = 21
    TabOrder = 7
    Text = 'Edit1'
  end
  object WebBrowser1: TWebBrowser
    Left = 480
    Top = 288
    Width = 265
    Height = 185
    TabOrder = 8
  end
end
