object PreviewForm: TPreviewForm
  Left = 0
  Top = 0
  Width = 1024
  Height = 768
  Position = poScreenCenter
  Caption = 'workbench'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  KeyPreview = True
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  PixelsPerInch = 96
  object ErrorBar1: TErrorBar
    Left = 0
    Top = 0
    Width = 1024
    Height = 64
    Align = alTop
    Visible = False
  end
  object WebBrowser1: TWebBrowser
    Left = 0
    Top = 0
    Width = 1024
    Height = 768
    Align = alClient
    TabOrder = 0
  end
end
